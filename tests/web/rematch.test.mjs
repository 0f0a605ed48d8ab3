// Two pages in one room play a match, both want another, and the second
// match, with the host's new seed, ends as one keyboard's does too; then one
// says no and both leave the room.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  answerOffer, assertEndedAs, matchEnd, openGame, roomCode, runNative, useRelay,
} from './support.mjs';

// Presses key once the game waits for a key and has taken every other: for
// the keys at the title and its prompt, which come before any of the other side's.
async function pressAtWait(page, key) {
  await page.waitForFunction(() => dskduel.state === 'waiting' && dskduel.pendingKeys() === 0,
    { timeout: 60000, polling: 20 });
  await page.keyboard.press(key);
}

// Presses key once the page has said a sentence starting with words for the
// count-th time and waits for a key: during a match a wait may be for the
// other side's key, and a key typed out of turn is dropped, but the end
// screens are each side's own.
async function pressOnceSaid(page, words, count, key) {
  await page.waitForFunction((w, n) => dskduel.state === 'waiting' && dskduel.pendingKeys() === 0 &&
    [...document.querySelectorAll('#transcript li')].filter((item) => item.textContent.startsWith(w)).length >= n,
  { timeout: 60000, polling: 20 }, words, count);
  await page.keyboard.press(key);
}

// The second match's two end screens, each closed with its key. (The second
// match is a demo to 0 points: its seed is the host's new one, and a demo to
// more could fly for minutes.)
async function closeSecondMatch(page, keys) {
  await pressOnceSaid(page, 'Game over', 2, keys[0]);
  await pressOnceSaid(page, 'If you enjoyed', 2, keys[1]);
}

describe('another match in the room', () => {
  const relay = useRelay(2);

  test('both say yes: the second match is one keyboard\'s with a new seed; a no ends both', async () => {
    const [browser, other] = relay.browsers;
    const host = await openGame(browser, relay.origin, '?online=host&seed=3&keys=d1%5Crxx');
    const joiner = await openGame(other, relay.origin, `?room=${await roomCode(host.page)}&keys=ab`);
    await answerOffer(host.page, 'y');
    // The joiner is on a phone: its yes is the key the offer shows under the game.
    await joiner.page.waitForFunction(() => dskduel.offering, { timeout: 60000, polling: 50 });
    await joiner.page.tap('#screen');
    await joiner.page.waitForSelector('#offer-keys button[data-key="y"]', { visible: true, timeout: 5000 });
    await joiner.page.tap('#offer-keys button[data-key="y"]');
    const second = (page) => page.waitForFunction(() => dskduel.match === 2 && !dskduel.offering, { timeout: 30000 });
    await Promise.all([second(host.page), second(joiner.page)]);
    const seed = await host.page.evaluate(() => dskduel.seed);
    assert.equal(await joiner.page.evaluate(() => dskduel.seed), seed, 'both play the host\'s new seed');
    assert.notEqual(seed, 3);
    assert.equal(await joiner.page.$eval('#menu-keys', (e) => !e.hidden), true, 'the title\'s keys are back');

    for (const key of ['d', '0', 'Enter']) await pressAtWait(host.page, key);
    await Promise.all([closeSecondMatch(host.page, 'xx'), closeSecondMatch(joiner.page, 'ab')]);
    const ends = Promise.all([matchEnd(host.page), matchEnd(joiner.page)]);
    await answerOffer(joiner.page, 'Escape');
    const [h, j] = await ends;
    assertEndedAs(runNative(seed, 'd0\\rxx'), { host: h, joiner: j });
    const first = runNative(3, 'd1\\rxx');
    for (const side of [host, joiner]) {
      assert.deepEqual(await side.page.evaluate(() => dskduel.earlierSoundLogs), [first.soundLog], 'the first match');
      assert.deepEqual(side.errors, []);
    }
    assert.match(h.text, /the other player wants no other match/);
  });

  test('a page reloaded in the second match takes its seat in it back', async () => {
    const [browser, other] = relay.browsers;
    const host = await openGame(browser, relay.origin, '?online=host&seed=3&keys=d1%5Crxx');
    const joiner = await openGame(other, relay.origin, `?room=${await roomCode(host.page)}&keys=ab`);
    await answerOffer(host.page, 'y');
    await answerOffer(joiner.page, 'y');
    const second = (page) => page.waitForFunction(() => dskduel.match === 2 && dskduel.state === 'waiting',
      { timeout: 30000 });
    await Promise.all([second(host.page), second(joiner.page)]);
    const seed = await host.page.evaluate(() => dskduel.seed);
    // At the second match's title: what the page replays now is that match's
    // log alone, the greetings with the new seed.
    await joiner.page.reload();
    await joiner.page.waitForFunction(() => window.dskduel && dskduel.caughtUp !== null, { timeout: 30000 });
    for (const key of ['d', '0', 'Enter']) await pressAtWait(host.page, key);
    // The address's keys close the joiner's end screens again; the host's are typed.
    await closeSecondMatch(host.page, 'xx');
    const ends = Promise.all([matchEnd(host.page), matchEnd(joiner.page)]);
    await answerOffer(joiner.page);
    const [h, j] = await ends;
    assertEndedAs(runNative(seed, 'd0\\rxx'), { host: h, joiner: j });
    assert.ok(j.caughtUp, 'the reloaded page replayed the second match so far');
    assert.equal(j.seed, seed);
    for (const side of [host, joiner]) assert.deepEqual(side.errors, []);
  });
});
