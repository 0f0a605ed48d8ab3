// A page reloaded in the middle of an online match takes its seat back: it
// replays the room's log at once, silently, to the screen it had, and the
// match goes on to the end that one keyboard gives in the native runner.
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { firstDifference, launchBrowser, openGame, root, runNative, siteDir } from './support.mjs';

const relayBinary = process.env.DD_RELAY || join(root, 'build/dskduel-relay');

// The relay on a free port of 127.0.0.1, serving the site; resolves to its origin.
function startRelay() {
  const relay = spawn(relayBinary, ['--port', '0', '--site', siteDir], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((done, fail) => {
    relay.stdout.on('data', (chunk) => {
      const port = /port (\d+)/.exec(String(chunk));
      if (port) done({ origin: `http://127.0.0.1:${port[1]}`, stop: () => relay.kill('SIGTERM') });
    });
    relay.on('exit', (code) => fail(new Error(`the relay ended with ${code}`)));
  });
}

async function ended(page, timeout = 90000) {
  await page.waitForFunction(() => window.dskduel && dskduel.state === 'ended', { timeout, polling: 50 });
  return page.evaluate(() => ({
    code: dskduel.exitCode,
    screen: Array.from(dskduel.screen()),
    soundLog: dskduel.soundLog(),
    text: document.body.innerText,
    caughtUp: dskduel.caughtUp,
    seed: dskduel.seed,
  }));
}

// The page's picture of the native closing text screen: its 400 dot rows fill 480.
function closingPicture(native) {
  const closing = Buffer.alloc(640 * 480);
  for (let y = 0; y < 480; ++y) {
    const from = Math.floor((y * 400) / 480) * 640;
    native.screen.pixels.copy(closing, y * 640, from, from + 640);
  }
  return closing;
}

async function roomOf(page) {
  await page.waitForFunction(() => /room [0-9A-Z]{6}/.test(document.body.innerText), { timeout: 20000 });
  return /room ([0-9A-Z]{6})/.exec(await page.evaluate(() => document.body.innerText))[1];
}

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
  let relay;
  let browser;
  let other;  // the other player's own browser: a page behind another tab is hidden, and holds its game
  before(async () => {
    relay = await startRelay();
    browser = await launchBrowser();
    other = await launchBrowser();
  });
  after(async () => {
    await browser.close();
    await other.close();
    relay.stop();
  });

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
      const host = await openGame(browser, relay.origin, c.hostQuery());
      const code = await roomOf(host.page);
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
      const [h, j] = await Promise.all([ended(host.page, endBy), ended(joiner.page, endBy)]);
      const closing = closingPicture(native);
      for (const [name, side] of [['host', h], ['joiner', j]]) {
        assert.equal(side.code, 0, `${name}: ${side.text}`);
        assert.equal(side.seed, seed, `${name}: the seed`);
        const shown = Buffer.from(side.screen);
        assert.ok(shown.equals(closing), `${name}: ${firstDifference(shown, closing)}`);
        assert.equal(side.soundLog, native.soundLog, `${name}: the sound log`);
      }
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
