// Two pages in one room play a match, both ask for another, and the second
// match, with a new seed, ends as one keyboard's does too; then one says no
// and both leave the room.
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { firstDifference, launchBrowser, openGame, root, runNative, siteDir } from './support.mjs';

const relayBinary = process.env.DD_RELAY || join(root, 'build/dskduel-relay');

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

const offered = (page) => page.waitForFunction(() => dskduel.offering, { timeout: 60000, polling: 50 });

// Presses key once the game waits for a key of this page's and has taken every other.
async function pressAtWait(page, key) {
  await page.waitForFunction(() => dskduel.state === 'waiting' && dskduel.pendingKeys() === 0,
    { timeout: 60000, polling: 20 });
  await page.keyboard.press(key);
}

describe('another match in the room', () => {
  let relay;
  let browser;
  let other;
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

  test('both say yes, the second match is one keyboard\'s with a new seed, then no ends both', async () => {
    const host = await openGame(browser, relay.origin, '?online=host&seed=3&keys=d1%5Crxx');
    await host.page.waitForFunction(() => /room [0-9A-Z]{6}/.test(document.body.innerText), { timeout: 20000 });
    const code = /room ([0-9A-Z]{6})/.exec(await host.page.evaluate(() => document.body.innerText))[1];
    const joiner = await openGame(other, relay.origin, `?room=${code}&keys=ab`);
    await Promise.all([offered(host.page), offered(joiner.page)]);
    await host.page.keyboard.press('y');
    // The joiner is on a phone: its yes is the on-screen key the offer shows.
    await joiner.page.tap('#screen');
    await joiner.page.waitForSelector('#offer-keys button[data-key="y"]', { visible: true, timeout: 5000 });
    await joiner.page.tap('#offer-keys button[data-key="y"]');
    const newMatch = (page) => page.waitForFunction(() => dskduel.match === 2 && !dskduel.offering, { timeout: 30000 });
    await Promise.all([newMatch(host.page), newMatch(joiner.page)]);
    const seed = await host.page.evaluate(() => dskduel.seed);
    assert.equal(await joiner.page.evaluate(() => dskduel.seed), seed, 'both play the host\'s new seed');
    assert.notEqual(seed, 3);
    assert.equal(await joiner.page.$eval('#menu-keys', (e) => !e.hidden), true, 'the title\'s keys again');
    for (const key of ['d', '1', 'Enter', 'x', 'x']) await pressAtWait(host.page, key);
    for (const key of ['a', 'b']) await pressAtWait(joiner.page, key);
    await Promise.all([offered(host.page), offered(joiner.page)]);
    await joiner.page.keyboard.press('Escape');
    const ended = (page) => page.waitForFunction(() => dskduel.state === 'ended', { timeout: 20000 });
    await Promise.all([ended(host.page), ended(joiner.page)]);

    const matches = [runNative(3, 'd1\\rxx'), runNative(seed, 'd1\\rxx')];
    for (const native of matches) assert.equal(native.code, 0);
    // The closing text screen's 400 dot rows fill the page's 480 as the window shows them.
    const closing = Buffer.alloc(640 * 480);
    for (let y = 0; y < 480; ++y) {
      const from = Math.floor((y * 400) / 480) * 640;
      matches[1].screen.pixels.copy(closing, y * 640, from, from + 640);
    }
    for (const [name, side] of [['host', host], ['joiner', joiner]]) {
      const got = await side.page.evaluate(() => ({
        code: dskduel.exitCode, logs: dskduel.earlierSoundLogs, log: dskduel.soundLog(),
        screen: Array.from(dskduel.screen()), notes: document.getElementById('notes').textContent,
      }));
      assert.equal(got.code, 0, name);
      assert.deepEqual(got.logs, [matches[0].soundLog], `${name}: the first match's sound log`);
      assert.equal(got.log, matches[1].soundLog, `${name}: the second match's sound log`);
      const shown = Buffer.from(got.screen);
      assert.ok(shown.equals(closing), `${name}: ${firstDifference(shown, closing)}`);
      if (name === 'host') assert.match(got.notes, /the other player wants no other match/);
      assert.deepEqual(side.errors, [], name);
    }
  });
});
