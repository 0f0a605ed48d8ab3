// A third page watches two pages' match through the relay they are served
// from, coming late: it catches up from the room's log and ends with the
// pictures and sound log of one keyboard in the native runner. Each page's
// status line says where the match stands.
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

const statusLine = (page) => page.evaluate(() => document.getElementById('status-line').textContent);

describe('watching through the relay', () => {
  let relay;
  // One browser a page: a page behind another tab is hidden, and holds its game.
  let browsers;
  before(async () => {
    relay = await startRelay();
    browsers = await Promise.all([launchBrowser(), launchBrowser(), launchBrowser()]);
  });
  after(async () => {
    await Promise.all(browsers.map((browser) => browser.close()));
    relay.stop();
  });

  test('a watching page that comes late ends on the screen one keyboard gives', async () => {
    const host = await openGame(browsers[0], relay.origin, '?online=host&seed=3&words=trace&keys=d1%5Crxx');
    await host.page.waitForFunction(() => /room [0-9A-Z]{6}/.test(document.body.innerText), { timeout: 20000 });
    const text = await host.page.evaluate(() => document.body.innerText);
    const code = /room ([0-9A-Z]{6})/.exec(text)[1];
    assert.match(text, new RegExp(`\\?watch=${code}`), 'the host page gives the link to watch by');
    const joiner = await openGame(browsers[1], relay.origin, `?room=${code}&keys=ab`);
    // The demo plays; the host page says whose turn it is.
    await host.page.waitForFunction(
      () => /^DisketteDuel - (your turn|the Mac's turn)$/.test(document.getElementById('status-line').textContent),
      { timeout: 20000, polling: 50 });
    assert.match(await host.page.title(), /^DisketteDuel - /);
    // Most of the demo's one shot flown before the watcher comes.
    await host.page.waitForFunction(() => dskduel.soundLog().split('\n').length > 40, { timeout: 30000, polling: 50 });
    assert.equal(await host.page.evaluate(() => dskduel.state === 'ended'), false, 'the watcher comes mid-match');
    const watcher = await openGame(browsers[2], relay.origin, `?watch=${code}&keys=xx`);
    await watcher.page.waitForFunction(() => /^DisketteDuel - watching/.test(dskduel.status) || dskduel.state === 'ended',
      { timeout: 20000, polling: 20 });
    const [h, j, w] = await Promise.all([ended(host.page), ended(joiner.page), ended(watcher.page)]);
    const native = runNative(3, 'd1\\rxx', ['trace']);
    assert.equal(native.code, 0);
    // The closing text screen's 400 dot rows fill the page's 480 as the window shows them.
    const closing = Buffer.alloc(640 * 480);
    for (let y = 0; y < 480; ++y) {
      const from = Math.floor((y * 400) / 480) * 640;
      native.screen.pixels.copy(closing, y * 640, from, from + 640);
    }
    for (const [name, side] of [['host', h], ['joiner', j], ['watcher', w]]) {
      assert.equal(side.code, 0, name);
      const shown = Buffer.from(side.screen);
      assert.ok(shown.equals(closing), `${name}: ${firstDifference(shown, closing)}`);
      assert.equal(side.soundLog, native.soundLog, `${name}: the sound log`);
    }
    // Once the match is over the status line goes.
    assert.equal(await statusLine(watcher.page), '');
    assert.equal(await watcher.page.title(), 'DisketteDuel');
    for (const side of [host, joiner, watcher]) assert.deepEqual(side.errors, []);
  });

  test('a watch link to a room that does not exist says so', async () => {
    const { page } = await openGame(browsers[0], relay.origin, '?watch=ZZZZZZ');
    await page.waitForFunction(() => /no such room/.test(document.body.innerText), { timeout: 20000 });
    await page.waitForFunction(() => dskduel.state === 'ended' && dskduel.exitCode === 3, { timeout: 20000 });
  });
});
