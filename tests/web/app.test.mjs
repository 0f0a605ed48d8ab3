// The page as an app and where it cannot start: a strict Content-Security-Policy
// that allows WebAssembly plays cleanly; after one visit the game loads and plays
// with the network off and Chromium finds it installable; a missing file, a
// policy without WebAssembly and a page opened from a file each say what went
// wrong and what to do.
// Needs build-web/site (scripts/build-web.sh), build/dskduel and puppeteer-core.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';

import { firstDifference, launchBrowser, openGame, runNative, serveSite, settle, shownColours, siteDir, type } from './support.mjs';

let browser;

before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const kStrict = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; object-src 'none'; base-uri 'none'";

test('a strict policy that allows WebAssembly: the game plays, no console error', async () => {
  const server = await serveSite({ policy: kStrict });
  const { page, errors } = await openGame(browser, server.origin, '?seed=7');
  await settle(page);
  await type(page, ['c', '9', 'Enter', '4']);
  const shown = await shownColours(page);
  const native = runNative(7, 'c9\\r4').screen.pixels;
  assert.ok(shown.equals(native), firstDifference(shown, native));
  assert.deepEqual(errors, []);
  await page.close();
  server.close();
});

const failures = [
  { name: 'the wasm file missing', serve: { missing: ['dskduel.wasm'] }, says: ['dskduel.wasm', 'beside index.html'] },
  { name: 'the script missing', serve: { missing: ['dskduel.js'] }, says: ['dskduel.js', 'build-web/site'] },
  { name: 'a policy without WebAssembly', serve: { policy: "default-src 'self'" }, says: ["'wasm-unsafe-eval'", 'script-src'] },
  { name: 'a page opened from a file', file: true, says: ['from a file', 'http://127.0.0.1:8000/'] },
];
for (const c of failures) {
  test(`cannot start: ${c.name}, and the page says why and what to do`, async () => {
    const server = c.file ? null : await serveSite(c.serve);
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 600 });
    await page.goto(c.file ? `file://${join(siteDir, 'index.html')}` : `${server.origin}/?seed=1`);
    await page.waitForFunction(() => !document.getElementById('message').hidden, { timeout: 20000 });
    const shown = await page.evaluate(() => {
      const box = document.getElementById('message').getBoundingClientRect();
      return {
        text: document.getElementById('message').textContent,
        screen: document.getElementById('frame').hidden,
        inside: box.left >= 0 && box.right <= innerWidth && box.bottom <= innerHeight,
        hint: document.getElementById('sound-line').textContent,
      };
    });
    for (const words of c.says) assert.ok(shown.text.includes(words), shown.text);
    assert.equal(shown.screen, true, 'no black screen in its place');
    assert.equal(shown.inside, true, 'the message has room');
    assert.equal(shown.hint, '', 'no word about sound');
    await page.close();
    server?.close();
  });
}

test('after one visit: installable, then loads and plays with the network off', async () => {
  const server = await serveSite();
  const first = await openGame(browser, server.origin, '?seed=4');
  await settle(first.page);
  // The service worker has kept the whole site.
  await first.page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    const cache = await caches.open('dskduel');
    while (!(await cache.match('dskduel.wasm'))) await new Promise((resolve) => setTimeout(resolve, 50));
  });
  const session = await first.page.createCDPSession();
  const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);
  const manifest = await (await fetch(`${server.origin}/manifest.webmanifest`)).json();
  assert.ok(manifest.name && manifest.description && manifest.theme_color, 'name, description, theme colour');
  for (const icon of manifest.icons) {
    assert.equal((await fetch(`${server.origin}/${icon.src}`)).status, 200, icon.src);
  }
  await first.page.close();

  // The network off, and the server gone besides.
  server.close();
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const offline = await page.createCDPSession();
  await offline.send('Network.enable');
  await offline.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  await page.setViewport({ width: 800, height: 600 });
  await page.goto(`${server.origin}/?seed=4`);
  await settle(page);
  await type(page, ['c', '9', 'Enter', '3', '0']);
  const shown = await shownColours(page);
  const native = runNative(4, 'c9\\r30').screen.pixels;
  assert.ok(shown.equals(native), firstDifference(shown, native));
  assert.deepEqual(errors, []);
  await page.close();
});
