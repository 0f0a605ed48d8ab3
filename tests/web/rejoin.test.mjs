// A page reloaded in the middle of an online match takes its seat back: it
// replays the room's log at once, silently, to the screen it had, and the
// match goes on to the end that one keyboard gives in the native runner.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { answerOffer, assertEndedAs, matchEnd, openGame, roomCode, runNative, useRelay } from './support.mjs';

// Reloads the page once its game has logged lines sound lines, inside the match.
async function reloadAfter(page, lines) {
  await page.waitForFunction((n) => dskduel.soundLog().split('\n').length > n, { timeout: 60000, polling: 20 }, lines);
  assert.equal(await page.evaluate(() => dskduel.state === 'ended'), false, 'the match is still on');
  await page.reload();
}

// Ten shots for seed 10 that end a two-player match of one point in the fifth round.
const kIbm = ['45', '60', '50', '55', '40', '70', '45', '35', '35', '80'];
const kMac = ['30', '70', '40', '65', '35', '75', '45', '60', '50', '55'];
const script = (shots) => shots.map((s) => s + '\\r').join('');
const merged = kIbm.map((_, i) => i).filter((i) => i % 2 === 0)
  .map((i) => script(kIbm.slice(i, i + 2)) + script(kMac.slice(i, i + 2))).join('');

describe('a page reloaded in an online match', () => {
  const relay = useRelay(2);

  const cases = [
    {
      name: 'the joiner reloads during a two-player match',
      hostQuery: () => `?online=host&seed=10&keys=${encodeURIComponent('t1\\r' + script(kIbm) + 'xx')}`,
      joinQuery: (code) => `?room=${code}&keys=${encodeURIComponent(script(kMac) + 'xx')}`,
      reloads: 'joiner',
      native: () => runNative(10, 't1\\r' + merged + 'xx'),
    },
    {
      name: 'the host reloads during the demo, its seed its own',
      hostQuery: () => `?online=host&words=trace&keys=${encodeURIComponent('d1\\rxx')}`,
      joinQuery: (code) => `?room=${code}&keys=ab`,
      reloads: 'host',
      native: (seed) => runNative(seed, 'd1\\rxx', ['trace']),
    },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const [browser, other] = relay.browsers;
      const host = await openGame(browser, relay.origin, c.hostQuery());
      const code = await roomCode(host.page);
      const joiner = await openGame(other, relay.origin, c.joinQuery(code));
      await host.page.waitForFunction(() => dskduel.seed !== null, { timeout: 20000 });
      const seed = await host.page.evaluate(() => dskduel.seed);
      const native = c.native(seed);
      assert.equal(native.code, 0, 'the one-keyboard run itself plays a whole match');
      const nativeLines = native.soundLog.split('\n').length;
      // An unseeded demo may fly for minutes: the reload comes a few sounds in,
      // and the end is waited for as long as the match itself lasts.
      const reloadAt = Math.min(Math.floor(nativeLines / 3), 8);
      const matchMs = Number(native.soundLog.trim().split('\n').at(-1).split(' ')[0]);
      const reloaded = c.reloads === 'host' ? host : joiner;
      await reloadAfter(reloaded.page, reloadAt);
      const endBy = matchMs + 60000;
      const ends = Promise.all([matchEnd(host.page, endBy), matchEnd(joiner.page, endBy)]);
      await answerOffer(host.page, 'n', endBy);
      const [h, j] = await ends;
      assertEndedAs(native, { host: h, joiner: j });
      assert.equal(h.seed, seed, 'host: the seed');
      assert.equal(j.seed, seed, 'joiner: the seed');
      const caughtUp = c.reloads === 'host' ? h.caughtUp : j.caughtUp;
      assert.ok(caughtUp, 'the reloaded page replayed the match so far');
      assert.equal(caughtUp.sounds, 0, 'nothing sounded while it caught up');
      assert.ok(caughtUp.soundLines >= reloadAt, `it caught up to the reload (${caughtUp.soundLines} lines)`);
      assert.equal((c.reloads === 'host' ? j : h).caughtUp, null, 'the other page never caught up');
      assert.deepEqual(host.errors, []);
      assert.deepEqual(joiner.errors, []);
      // A page that played its match to the end forgets its seat: reloading it starts afresh.
      assert.equal(await reloaded.page.evaluate(() => sessionStorage.getItem('dskduel-seat')), null);
      await host.page.close();
      await joiner.page.close();
    });
  }
});
