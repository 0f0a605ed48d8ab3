// The page on a phone and as a desktop player meets it: a whole match by taps
// in portrait and landscape, the note when the screen lost the keys, Tab to the
// controls, the remembered volume, and a hidden tab that holds the game.
// Needs build-web/site (scripts/build-web.sh), build/dskduel and puppeteer-core.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { assertSame, recordAudio, runNative, settle, shownColours, stretched, useSite } from './support.mjs';

const site = useSite();

async function tap(page, key) {
  await page.tap(`#pad button[data-key="${key}"]`);
}

describe('a phone', () => {
  const phones = [
    { name: 'portrait', viewport: { width: 390, height: 844, deviceScaleFactor: 2, hasTouch: true, isMobile: true }, seed: 3, velocity: '50' },
    { name: 'landscape', viewport: { width: 844, height: 390, deviceScaleFactor: 3, hasTouch: true, isMobile: true }, seed: 5, velocity: '60' },
  ];
  for (const { name, viewport, seed, velocity } of phones) {
    test(`plays a whole match by taps in ${name}, as the keyboard run`, async () => {
      const { page, errors } = await site.open(`?seed=${seed}`, viewport);
      await settle(page);
      const layout = await page.evaluate(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        const fits = (e) => {
          const b = e.getBoundingClientRect();
          return b.left >= 0 && b.top >= 0 && b.right <= innerWidth + 0.5 && b.bottom <= innerHeight + 0.5;
        };
        return {
          fits: [document.getElementById('screen'), document.getElementById('pad')].every(fits),
          share: Math.max(r.width / innerWidth, r.height / innerHeight),
          menu: [...document.querySelectorAll('#menu-keys button')].map((b) => b.textContent),
          numbersHidden: document.getElementById('number-keys').hidden,
        };
      });
      assert.ok(layout.fits, 'the screen and the keys inside the viewport');
      assert.ok(layout.share > 0.75, `the screen fills its side of the viewport: ${layout.share}`);
      assert.deepEqual(layout.menu, ['Computer', 'Two players', 'Demo', 'Instructions']);
      assert.equal(layout.numbersHidden, true, 'the title offers its choices only');

      await tap(page, 'c');
      await settle(page);
      for (const key of ['1', 'Enter', '4', '5']) await tap(page, key);
      await settle(page);
      assertSame(await shownColours(page), runNative(seed, 'c1\\r45').screen.pixels, 'the angle typed');
      for (const key of [...velocity, 'Backspace', velocity.at(-1), 'Enter']) await tap(page, key);
      await settle(page, 60000);
      await tap(page, 'Enter');
      await settle(page);
      await tap(page, 'Enter');
      await page.waitForFunction(() => dskduel.state === 'ended', { timeout: 20000 });

      const native = runNative(seed, `c1\\r45\\r${velocity}\\b${velocity.at(-1)}\\r\\r\\r`);
      assert.equal(native.code, 0, 'the keys finish the match');
      assert.equal(await page.evaluate(() => dskduel.exitCode), 0);
      assertSame(await shownColours(page), stretched(native.screen), 'the closing screen');
      assert.equal(await page.evaluate(() => dskduel.soundLog()), native.soundLog);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

describe('a desktop', () => {
  test('a screen without the keys says so, Tab reaches the controls, a click gives the keys back', async () => {
    const { page, errors } = await site.open('?seed=1');
    await settle(page);
    const state = () => page.evaluate(() => ({
      focused: document.activeElement.id, note: !document.getElementById('focus-note').hidden,
    }));
    assert.deepEqual(await state(), { focused: 'screen', note: false });
    await page.keyboard.press('Tab');
    assert.deepEqual(await state(), { focused: 'full-screen', note: true });
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'volume');
    await page.click('#focus-note');
    assert.deepEqual(await state(), { focused: 'screen', note: false });
    await page.mouse.click(2, 2);
    await page.waitForFunction(() => !document.getElementById('focus-note').hidden, { timeout: 2000 });
    assert.notEqual((await state()).focused, 'screen', 'a click beside the screen');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the volume is remembered and sets the loudness', async () => {
    const first = await site.open('?seed=1');
    await settle(first.page);
    await first.page.evaluate(() => {
      const slider = document.getElementById('volume');
      slider.value = '30';
      slider.dispatchEvent(new Event('input'));
    });
    await first.page.close();

    const page = await site.browser.newPage();
    await recordAudio(page);
    await page.goto(`${site.origin}/?seed=1`);
    await settle(page);
    assert.equal(await page.evaluate(() => document.getElementById('volume').value), '30');
    await page.keyboard.press('i');
    await settle(page);
    // The first gain made is the page's loudness.
    const master = await page.evaluate(() => {
      const node = audioLog.find((e) => e.kind === 'gain').node;
      return audioLog.filter((e) => e.node === node && e.param === 'gain').map((e) => e.value);
    });
    assert.deepEqual(master, [0.3]);
    await page.evaluate(() => {
      const slider = document.getElementById('volume');
      slider.value = '0';
      slider.dispatchEvent(new Event('input'));
    });
    assert.deepEqual(await page.evaluate(() => {
      const node = audioLog.find((e) => e.kind === 'gain').node;
      return audioLog.filter((e) => e.node === node && e.param === 'gain').map((e) => e.value).at(-1);
    }), 0);
    await page.close();
  });

  test('a hidden tab holds the game and its sound, and the run ends as the native one', async () => {
    const page = await site.browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await recordAudio(page);
    await page.setViewport({ width: 800, height: 600 });
    await page.goto(`${site.origin}/?seed=3&words=trace`);
    await settle(page);
    for (const key of ['c', '1', 'Enter', '4', '5', 'Enter', '5', '0', 'Enter']) await page.keyboard.press(key);
    await page.waitForFunction(() => dskduel.soundLog().split('\n').length > 8, { polling: 5, timeout: 20000 });
    const setHidden = (on) => page.evaluate((hidden) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
      document.dispatchEvent(new Event('visibilitychange'));
    }, on);
    await setHidden(true);
    await new Promise((resolve) => setTimeout(resolve, 100));
    const held = await page.evaluate(() => ({ log: dskduel.soundLog(), screen: Array.from(dskduel.screen()) }));
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const later = await page.evaluate(() => ({
      log: dskduel.soundLog(), screen: Array.from(dskduel.screen()), audio: audioContexts[0].state, paused: dskduel.paused,
    }));
    assert.equal(later.log, held.log, 'no sound event while hidden');
    assert.ok(Buffer.from(later.screen).equals(Buffer.from(held.screen)), 'the flight stands still');
    assert.equal(later.audio, 'suspended');
    assert.equal(later.paused, true);
    await setHidden(false);
    await settle(page, 60000);
    const native = runNative(3, 'c1\\r45\\r50\\r', ['trace']);
    assertSame(await shownColours(page), native.screen.pixels, 'after the flights');
    const expected = native.soundLog.split('\n').filter((line) => line && !line.endsWith(' end'));
    assert.deepEqual((await page.evaluate(() => dskduel.soundLog())).split('\n').filter(Boolean), expected);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
