// Two pages play one match through the relay they are served from: the host's
// page opens a room and names it, the other joins by its link, and both end
// with the pictures and sound log of one keyboard in the native runner.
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

async function ended(page) {
  await page.waitForFunction(() => window.dskduel && dskduel.state === 'ended', { timeout: 60000, polling: 50 });
  return page.evaluate(() => ({
    code: dskduel.exitCode,
    screen: Array.from(dskduel.screen()),
    soundLog: dskduel.soundLog(),
  }));
}

describe('online through the relay', () => {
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

  test('a host page and a joining page play the match one keyboard plays', async () => {
    const host = await openGame(browser, relay.origin, '?online=host&seed=3&words=trace&keys=d1%5Crxx');
    await host.page.waitForFunction(() => /room [0-9A-Z]{6}/.test(document.body.innerText), { timeout: 20000 });
    const text = await host.page.evaluate(() => document.body.innerText);
    const code = /room ([0-9A-Z]{6})/.exec(text)[1];
    assert.match(text, new RegExp(`\\?room=${code}`), 'the host page gives the link to send');
    const joiner = await openGame(other, relay.origin, `?room=${code}&keys=ab`);
    const [h, j] = await Promise.all([ended(host.page), ended(joiner.page)]);
    const native = runNative(3, 'd1\\rxx', ['trace']);
    assert.equal(native.code, 0);
    // The closing text screen's 400 dot rows fill the page's 480 as the window shows them.
    const closing = Buffer.alloc(640 * 480);
    for (let y = 0; y < 480; ++y) {
      const from = Math.floor((y * 400) / 480) * 640;
      native.screen.pixels.copy(closing, y * 640, from, from + 640);
    }
    for (const [name, side] of [['host', h], ['joiner', j]]) {
      assert.equal(side.code, 0, name);
      const shown = Buffer.from(side.screen);
      assert.ok(shown.equals(closing), `${name}: ${firstDifference(shown, closing)}`);
      assert.equal(side.soundLog, native.soundLog, `${name}: the sound log`);
    }
    assert.deepEqual(host.errors, []);
    assert.deepEqual(joiner.errors, []);
  });

  test('a link to a room that does not exist says so', async () => {
    const { page } = await openGame(browser, relay.origin, '?room=ZZZZZZ');
    await page.waitForFunction(() => /no such room/.test(document.body.innerText), { timeout: 20000 });
  });
});
