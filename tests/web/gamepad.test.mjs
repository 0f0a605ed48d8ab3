// A whole match played with a gamepad in the page, through a stand-in for the
// Gamepad API: its screens and sound log are the keyboard run's, the line under
// the game tells the dialled digit, and a page without a pad stops looking.
// Needs build-web/site (scripts/build-web.sh), build/dskduel and puppeteer-core.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { assertSame, runNative, settle, shownColours, stretched, useSite } from './support.mjs';

const site = useSite();

// The standard layout's buttons.
const A = 0, START = 9, UP = 12, DOWN = 13, LEFT = 14, RIGHT = 15;

// One pad of the standard layout in place of the browser's, before the page
// runs; window.padLooks counts the page's looks at it.
async function fakePad(page) {
  await page.evaluateOnNewDocument(() => {
    window.padLooks = 0;
    const pad = {
      index: 0, id: 'test pad', connected: false, mapping: 'standard', axes: [0, 0, 0, 0],
      buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
    };
    window.testPad = pad;
    navigator.getGamepads = () => {
      ++window.padLooks;
      return [pad.connected ? pad : null, null, null, null];
    };
  });
}

async function looksSince(page, count) {
  await page.waitForFunction((n) => window.padLooks > n, { timeout: 5000, polling: 5 }, count);
}

// Holds a button down until the page has seen it, then lets it go until the
// page has seen that too, and lets the game take what it typed.
async function press(page, button) {
  for (const down of [true, false]) {
    const count = await page.evaluate((b, d) => {
      testPad.buttons[b] = { pressed: d, touched: d, value: d ? 1 : 0 };
      return window.padLooks;
    }, button, down);
    await looksSince(page, count + 1);
  }
  await settle(page);
}

const padLine = (page) => page.evaluate(() => {
  const line = document.getElementById('pad-line');
  return line.hidden ? null : line.textContent;
});

test('a gamepad plays a whole match as the keyboard does, and a page without one stops looking', async () => {
  const seed = 3;
  const keys = 'c1\\r45\\r5\\b50\\r\\r\\r';
  const { page, errors } = await site.open(`?seed=${seed}`, { width: 800, height: 700 });
  await fakePad(page);
  await page.reload();
  await settle(page);
  assert.equal(await padLine(page), null, 'no pad, no line');

  await page.evaluate(() => {
    testPad.connected = true;
    window.dispatchEvent(new Event('gamepadconnected'));
  });
  await looksSince(page, await page.evaluate(() => window.padLooks));
  assert.match(await padLine(page), /A Computer, X Two players, Y Demo, B Instructions/);

  await press(page, A); // c
  for (const b of [UP, A, START]) await press(page, b); // 1, Enter
  assert.match(await padLine(page), /digit 1/);
  for (const b of [UP, UP, UP, A, UP, A]) await press(page, b); // 4 5
  assertSame(await shownColours(page), runNative(seed, 'c1\\r45').screen.pixels, 'the angle dialled');
  for (const b of [START, A, LEFT, A, DOWN, DOWN, DOWN, DOWN, DOWN, RIGHT]) await press(page, b); // Enter 5 \b 5 0
  assert.match(await padLine(page), /digit 0/);
  await press(page, START);
  await settle(page, 60000);
  await press(page, START);
  await press(page, START);
  await page.waitForFunction(() => dskduel.state === 'ended', { timeout: 20000 });

  const native = runNative(seed, keys);
  assert.equal(native.code, 0, 'the keys finish the match');
  assert.equal(await page.evaluate(() => dskduel.exitCode), 0);
  assert.equal(await page.evaluate(() => dskduel.soundLog()), native.soundLog);
  assertSame(await shownColours(page), stretched(native.screen), 'the closing screen');

  // Unplugged: the line goes, and so do the page's looks at the pads.
  await page.evaluate(() => {
    testPad.connected = false;
    window.dispatchEvent(new Event('gamepaddisconnected'));
  });
  await page.waitForFunction(() => document.getElementById('pad-line').hidden, { timeout: 5000 });
  const looks = await page.evaluate(() => window.padLooks);
  await new Promise((done) => setTimeout(done, 300));
  assert.equal(await page.evaluate(() => window.padLooks), looks, 'no looks without a pad');
  assert.deepEqual(errors, []);
  await page.close();
});
