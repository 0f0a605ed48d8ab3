// The web page in Debian's Chromium, headless: it loads cleanly, shows the same
// pictures and plays the same sounds as the native headless runner for the same
// seed and keys, takes real key events, refuses a wrong address, and keeps its
// pixels sharp when scaled. One browser serves every test.
// Needs build-web/site (scripts/build-web.sh), build/dskduel and puppeteer-core.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import {
  assertSame, readPng, recordAudio, runNative, settle, shownColours, stretched, type, useSite,
} from './support.mjs';

const site = useSite();
const pages = [];

async function open(query, viewport) {
  const game = await site.open(query, viewport);
  pages.push(game);
  return game;
}

async function closeAll() {
  while (pages.length) await pages.pop().page.close();
}

function assertSamePicture(shown, native, what) {
  assert.equal(native.width * native.height, shown.length, `${what}: picture size`);
  assertSame(shown, native.pixels, what);
}

// Presses the keys of one case: a name puppeteer knows, or {char} for a typed
// character no US keyboard has, sent as the browser sends one.
async function press(page, key) {
  if (typeof key === 'string') {
    const [modifier, name] = key.includes('+') && key.length > 1 ? key.split('+') : [null, key];
    if (modifier) await page.keyboard.down(modifier);
    await page.keyboard.press(name);
    if (modifier) await page.keyboard.up(modifier);
  } else {
    await page.evaluate(({ char, ...modifiers }) => {
      document.getElementById('screen').dispatchEvent(
        new KeyboardEvent('keydown', { key: char, bubbles: true, cancelable: true, ...modifiers }));
    }, key);
  }
}

describe('the page', () => {
  test('loads with the title, the canvas focused, no console error, and the native picture', async () => {
    const { page, errors } = await open('?seed=3');
    await settle(page);
    assert.deepEqual(await page.evaluate(() => ({
      state: dskduel.state,
      focused: document.activeElement.id,
      size: [document.getElementById('screen').width, document.getElementById('screen').height],
      rendering: getComputedStyle(document.getElementById('screen')).imageRendering,
      hint: document.getElementById('sound-line').textContent,
    })), {
      state: 'waiting', focused: 'screen', size: [640, 480], rendering: 'pixelated',
      hint: 'Sound starts with your first key, click or tap.',
    });
    assertSamePicture(await shownColours(page), runNative(3, '').screen, 'title');
    assert.deepEqual(errors, []);
    await closeAll();
  });

  // Each case: the address, the keys pressed in the page, and the native key
  // script that should give the same picture at the wait where both stop.
  const pictureCases = [
    { name: 'instructions', query: '?seed=5', keys: ['i'], script: 'i' },
    { name: 'the title again after the instructions', query: '?seed=5', keys: ['i', 'x'], script: 'ix' },
    { name: 'a seeded scene after typed keys', query: '?seed=7', keys: ['c', '9', 'Enter'], script: 'c9\\r' },
    { name: 'an angle typed and echoed', query: '?seed=7', keys: ['c', '9', 'Enter', '4', '5'], script: 'c9\\r45' },
    { name: 'a two-player scene', query: '?seed=8', keys: ['t', '3', 'Enter'], script: 't3\\r' },
  ];
  for (const c of pictureCases) {
    test(`shows what the native runner shows: ${c.name}`, async () => {
      const { page, errors } = await open(c.query);
      await settle(page);
      await type(page, c.keys);
      const seed = Number(new URLSearchParams(c.query).get('seed'));
      assertSamePicture(await shownColours(page), runNative(seed, c.script).screen, c.name);
      assert.deepEqual(errors, []);
      await closeAll();
    });
  }

  test('a whole flight with the trace word: picture and sound log as the native runner', async () => {
    // The keys come from the address, then the flight and the computer's answer play in real time.
    const { page, errors } = await open('?seed=3&words=trace&keys=c1%5Cr45%5Cr50%5Cr');
    await settle(page, 60000);
    const native = runNative(3, 'c1\\r45\\r50\\r', ['trace']);
    assertSamePicture(await shownColours(page), native.screen, 'after the flights');
    // The native run ends at this wait and adds its "end" line.
    const expected = native.soundLog.split('\n').filter((line) => line && !line.endsWith(' end'));
    const log = (await page.evaluate(() => dskduel.soundLog())).split('\n').filter(Boolean);
    assert.ok(expected.length > 20, `a flight sounds: ${expected.length} lines`);
    assert.deepEqual(log, expected);
    assert.deepEqual(errors, []);
    await closeAll();
  });
});

describe('keys', () => {
  // At the angle prompt every key but Enter, Backspace and Esc is echoed as its
  // code's glyph, so the picture shows the codes each key gave.
  const keyCases = [
    { name: 'cursor up as 0 and its scan code', keys: ['ArrowUp'], script: '\\x00\\x48' },
    { name: 'Delete and Page Down', keys: ['Delete', 'PageDown'], script: '\\x00\\x53\\x00\\x51' },
    { name: 'AltGr as Ctrl+Alt types its character', keys: [{ char: '@', ctrlKey: true, altKey: true }], script: '@' },
    { name: 'Backspace clears the field', keys: ['4', 'Backspace', '7'], script: '4\\b7' },
    { name: 'a capital and a blank', keys: ['Shift+A', 'Space'], script: 'A ' },
    { name: 'a character in code page 437', keys: [{ char: 'é' }, { char: '£' }], script: '\\x82\\x9c' },
    { name: 'a character code page 437 lacks is dropped', keys: [{ char: '€' }, '5'], script: '5' },
  ];
  for (const c of keyCases) {
    test(`reach the game as on a PC: ${c.name}`, async () => {
      const { page, errors } = await open('?seed=2&keys=c9%5Cr');
      await settle(page);
      for (const key of c.keys) await press(page, key);
      await settle(page);
      assertSamePicture(await shownColours(page), runNative(2, `c9\\r${c.script}`).screen, c.name);
      assert.deepEqual(errors, []);
      await closeAll();
    });
  }

  const endings = [
    { name: 'Esc at the title', query: '?seed=1', keys: ['Escape'], code: 1 },
    { name: 'Ctrl+C at the angle prompt', query: '?seed=1&keys=c9%5Cr', keys: ['Control+c'], code: 255 },
    { name: 'a match to 0 points, then its two keys', query: '?seed=1', keys: ['c', '0', 'Enter', 'x', 'y'], code: 0 },
  ];
  for (const c of endings) {
    test(`end the run with its exit code: ${c.name}`, async () => {
      const { page, errors } = await open(c.query);
      await settle(page);
      for (const key of c.keys) await press(page, key);
      await page.waitForFunction(() => dskduel.state === 'ended', { timeout: 20000 });
      assert.equal(await page.evaluate(() => dskduel.exitCode), c.code);
      assert.equal(await page.evaluate(() => document.getElementById('play-again').hidden), false);
      assert.deepEqual(errors, []);
      await closeAll();
    });
  }

  test('the closing text screen in the 8 x 16 font, and play again starts anew', async () => {
    const { page, errors } = await open('?seed=1&keys=c0%5Crxy');
    await page.waitForFunction(() => dskduel.state === 'ended', { timeout: 20000 });
    const native = runNative(1, 'c0\\rxy');
    assert.equal(native.code, 0);
    // The text screen's 400 dot rows fill the 480 rows as the window shows them.
    const shown = await shownColours(page);
    assertSamePicture(shown, { width: 640, height: 480, pixels: stretched(native.screen) }, 'closing screen');
    // Play again: the same seed, without the keys that ended the run.
    await Promise.all([page.waitForNavigation(), page.click('#play-again')]);
    await settle(page);
    assert.equal(new URL(page.url()).search, '?seed=1');
    assert.equal(await page.evaluate(() => dskduel.state), 'waiting');
    assertSamePicture(await shownColours(page), runNative(1, '').screen, 'a new title');
    assert.deepEqual(errors, []);
    await closeAll();
  });

  test('play again without a seed in the address: no keys, a new game waits at its title', async () => {
    const { page } = await open('?keys=c0%5Crxy');
    await page.waitForFunction(() => dskduel.state === 'ended', { timeout: 20000 });
    await Promise.all([page.waitForNavigation(), page.click('#play-again')]);
    assert.equal(new URL(page.url()).search, '');
    await settle(page);
    await closeAll();
  });

  test('the game keys are kept from the browser while the canvas has focus', async () => {
    const { page } = await open('?seed=1&keys=c9%5Cr');
    await settle(page);
    await page.evaluate(() => {
      window.seen = [];
      window.addEventListener('keydown', (e) => seen.push([e.key, e.defaultPrevented]));
    });
    await page.click('body', { offset: { x: 2, y: 2 } });
    await page.click('#screen');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    for (const key of ['Backspace', 'Space', 'ArrowDown', 'PageDown', 'Escape']) await page.keyboard.press(key);
    const seen = await page.evaluate(() => window.seen);
    assert.deepEqual(seen.filter(([, prevented]) => !prevented), []);
    assert.equal(seen.length, 5);
    await closeAll();
  });

  // The browser's own shortcuts, and Tab to leave the canvas: the game sees none
  // of them. The page's listener stops the browser acting on them here, after
  // noting that the game left them alone.
  test('the browser keeps its shortcuts and the game sees none of them', async () => {
    const { page, errors } = await open('?seed=2&keys=c9%5Cr');
    await settle(page);
    await page.evaluate(() => {
      window.seen = [];
      window.addEventListener('keydown', (e) => {
        seen.push([e.key, e.defaultPrevented]);
        e.preventDefault();
      });
    });
    const shortcuts = ['F5', 'Control+r', 'Control+l', 'Control+f', 'Control+p', 'Alt+ArrowLeft', 'F1', 'Tab',
      'Shift+Tab', 'Control+a'];
    for (const key of shortcuts) await press(page, key);
    await press(page, '7');
    await settle(page);
    const seen = await page.evaluate(() => window.seen);
    assert.deepEqual(seen.filter(([key, prevented]) => prevented !== (key === '7')).map(([key]) => key), []);
    // Only the 7 reached the angle prompt.
    assertSamePicture(await shownColours(page), runNative(2, 'c9\\r7').screen, 'after the shortcuts');
    assert.deepEqual(errors, []);
    await closeAll();
  });
});

test('Alt+Enter and the button toggle full screen, and the game does not see Alt+Enter', async () => {
  const { page, errors } = await open('?seed=1');
  await settle(page);
  const before = await shownColours(page);
  const fullScreen = () => page.waitForFunction(() => document.fullscreenElement?.id === 'stage');
  const windowed = () => page.waitForFunction(() => document.fullscreenElement === null);
  await press(page, 'Alt+Enter');
  await fullScreen();
  await press(page, 'Alt+Enter');
  await windowed();
  await page.click('#full-screen');
  await fullScreen();
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', 'the canvas keeps the keys');
  await press(page, 'Alt+Enter');
  await windowed();
  assert.equal(await page.evaluate(() => dskduel.state), 'waiting');
  assert.ok((await shownColours(page)).equals(before), 'still the title');
  assert.deepEqual(errors, []);
  await closeAll();
});

describe('the address', () => {
  const refused = [
    ['?seed=abc', 'seed needs a whole number'],
    ['?seed=4294967296', 'seed needs a whole number'],
    ['?keys=%5Cq', 'unknown escape'],
    ['?mute=2', 'mute takes 1 or 0'],
    ['?seed=1&seed=2', 'twice'],
  ];
  for (const [query, message] of refused) {
    test(`refuses ${query} with a message and no game`, async () => {
      const { page, errors } = await open(query);
      await page.waitForFunction(() => dskduel.state === 'ended', { timeout: 20000 });
      const result = await page.evaluate(() => ({
        code: dskduel.exitCode,
        text: document.getElementById('message').textContent,
        shown: !document.getElementById('message').hidden,
        again: !document.getElementById('play-again').hidden,
        lit: dskduel.screen().some((c) => c !== 0),
      }));
      assert.equal(result.code, 2);
      assert.ok(result.shown && result.text.includes(message), result.text);
      assert.equal(result.lit, false, 'nothing drawn');
      assert.equal(result.again, false, 'no play again with the same address');
      assert.deepEqual(errors, []);
      await closeAll();
    });
  }

  test('names that are not the game\'s are ignored: a tracking link plays its seed', async () => {
    const { page, errors } = await open('?utm_source=x&seed=3&fbclid=Ab-9_z&ref');
    await settle(page);
    assert.equal(await page.evaluate(() => document.getElementById('message').hidden), true);
    assertSamePicture(await shownColours(page), runNative(3, '').screen, 'title');
    assert.deepEqual(errors, []);
    await closeAll();
  });

  test('words the game ignores are named as the command line names them, and the game starts', async () => {
    const { page, errors } = await open('?seed=3&words=foo,trace,maccheat&keys=c1%5Cr45%5Cr50%5Cr');
    await settle(page, 60000);
    assert.equal(await page.evaluate(() => document.getElementById('notes').textContent),
      "unknown word 'foo' ignored\nword 'maccheat' ignored: only the first two words count");
    // trace, the second word, still counts.
    assertSamePicture(await shownColours(page), runNative(3, 'c1\\r45\\r50\\r', ['foo', 'trace', 'maccheat']).screen,
      'the flights, traced');
    assert.deepEqual(errors, []);
    await closeAll();
  });

  test('mute=1 starts with the sound off', async () => {
    const { page } = await open('?seed=1&mute=1');
    await settle(page);
    assert.deepEqual(await page.evaluate(() => [
      document.getElementById('sound-line').textContent, document.getElementById('mute').textContent,
    ]), ['Sound is off.', 'Sound on']);
    await closeAll();
  });
});

// Each game pixel a square of whole device pixels: a maximised window of a 1080p
// monitor at 100%, 125%, 150% and 200%, and a tall window.
const sharpCases = [
  { viewport: { width: 1400, height: 1100, deviceScaleFactor: 1 }, square: 2 },
  { viewport: { width: 1920, height: 947, deviceScaleFactor: 1.25 }, square: 2 },
  { viewport: { width: 1920, height: 947, deviceScaleFactor: 1.5 }, square: 2 },
  { viewport: { width: 1920, height: 947, deviceScaleFactor: 2 }, square: 3 },
];
for (const { viewport, square } of sharpCases) {
  test(`the canvas keeps sharp pixels: ${viewport.width} x ${viewport.height} at ${viewport.deviceScaleFactor}`, async () => {
    const { page } = await open('?seed=6&keys=c9%5Cr', viewport);
    await settle(page);
    const box = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    });
    const ratio = viewport.deviceScaleFactor;
    assert.deepEqual([box.width * ratio, box.height * ratio].map(Math.round), [640 * square, 480 * square]);
    const dir = mkdtempSync(join(tmpdir(), 'dskduel-web-'));
    const file = join(dir, 'shot.png');
    // The whole page, cut at the canvas's device pixels (a clip would be rounded in CSS pixels).
    await page.screenshot({ path: file });
    const shot = readPng(file);
    rmSync(dir, { recursive: true, force: true });
    const left = Math.round(box.x * ratio);
    const top = Math.round(box.y * ratio);
    const colours = await shownColours(page);
    const palette = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
      0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];
    let wrong = 0;
    let example = '';
    for (let y = 0; y < 480 * square; ++y) {
      for (let x = 0; x < 640 * square; ++x) {
        const at = ((top + y) * shot.width + left + x) * shot.bpp;
        const rgb = (shot.pixels[at] << 16) | (shot.pixels[at + 1] << 8) | shot.pixels[at + 2];
        const want = palette[colours[Math.floor(y / square) * 640 + Math.floor(x / square)]];
        if (rgb !== want && wrong++ === 0) example = `(${x}, ${y}) is ${rgb.toString(16)}, not ${want.toString(16)}`;
      }
    }
    assert.equal(wrong, 0, `screen pixels off their game pixel's colour: ${example}`);
    await closeAll();
  });
}

// The oscillators the page made, each with its role and its frequency
// settings; a tone's gain is made right before its oscillator.
function voices(audioLog, bellHz) {
  const made = audioLog.filter((e) => e.kind === 'oscillator').map((e) => e.node);
  return made.map((node) => {
    const starts = audioLog.filter((e) => e.node === node && e.method === 'start');
    const stops = audioLog.filter((e) => e.node === node && e.method === 'stop');
    const pitches = audioLog.filter((e) => e.node === node && e.param === 'frequency');
    return { node, gain: node - 1, bell: Math.abs(pitches[0].value - bellHz) < 1e-6, starts, stops };
  });
}

const pitch = (hz) => 1193182 / Math.floor(1193182 / hz);

describe('the speaker', () => {
  test('starts with the first key and places every event on the audio clock at its virtual time', async () => {
    const page = await site.browser.newPage();
    pages.push({ page });
    await recordAudio(page);
    await page.goto(`${site.origin}/?seed=3`);
    await settle(page);
    await type(page, ['c', '1', 'Enter', '4', '5', 'Enter', '5', '0', 'Enter']);
    const { hint, audioLog, log } = await page.evaluate(() => ({
      hint: document.getElementById('sound-line').textContent,
      audioLog: window.audioLog,
      log: dskduel.soundLog(),
    }));
    assert.equal(hint, '', 'the note about sound is gone once it plays');

    const all = voices(audioLog, pitch(896));
    const byNode = new Map(all.map((v) => [v.node, v]));
    const toneGains = new Set(all.filter((v) => !v.bell).map((v) => v.gain));
    const events = audioLog.flatMap((e) => {
      const voice = byNode.get(e.node);
      if (voice && e.param === 'frequency') return [voice.bell ? { what: 'beep', time: e.time } : { what: 'tone', hz: e.value, time: e.time }];
      if (toneGains.has(e.node) && e.method === 'setTargetAtTime' && e.value === 0) return [{ what: 'off', time: e.time }];
      return [];
    });
    const lines = log.split('\n').filter(Boolean).map((line) => line.split(' '));
    assert.ok(lines.length > 20, `a flight with a hit sounds: ${lines.length} lines`);
    assert.equal(events.length, lines.length);
    let offPace = 0;
    events.forEach((e, i) => {
      const [ms, what, hz] = lines[i];
      assert.equal(e.what, what, `event ${i}`);
      if (hz) assert.ok(Math.abs(e.hz - pitch(Number(hz))) < 1e-6, `event ${i}: ${e.hz} Hz for ${hz}`);
      if (i === 0) return;
      const expected = (Number(ms) - Number(lines[i - 1][0])) / 1000;
      if (Math.abs(e.time - events[i - 1].time - expected) > 1e-6) ++offPace;
    });
    // Each event keeps its distance from the one before exactly. A page that falls
    // behind (a busy machine) is tied to the audio clock again, which moves an
    // event or two; a host that timed events by the page's clock would move most.
    assert.ok(offPace <= events.length / 10, `${offPace} of ${events.length} events off their distance`);

    // Silence costs nothing: every oscillator was started once and stopped once,
    // and at the prompt the audio device rests.
    for (const voice of all) {
      assert.deepEqual([voice.starts.length, voice.stops.length], [1, 1], `oscillator ${voice.node}`);
    }
    await page.waitForFunction(() => audioContexts[0].state === 'suspended', { timeout: 10000 });
    assert.equal(await page.evaluate(() => document.getElementById('sound-line').textContent), '',
      'a resting device is no reason to ask for a key');
    await closeAll();
  });
});
