// A match kept and shared from the page, in Debian's Chromium headless, against
// the native program: the page's GIF is the native --gif's byte for byte, its
// replay file plays natively to the page's screen (kept at a key wait, and at
// the end), its link and a dropped file play the match on a page, and an
// unseeded game names the seed that builds its skyline again.
// Needs build-web/site (scripts/build-web.sh), build/dskduel and puppeteer-core.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { firstDifference, nativeBinary, readPng, settle, shownColours, useSite } from './support.mjs';

const site = useSite();
let dir;

before(() => {
  dir = mkdtempSync(join(tmpdir(), 'dskduel-keep-'));
});

after(() => {
  if (dir) rmSync(dir, { recursive: true, force: true });
});

// Runs the native program headless with args; its exit code, screen and GIF.
function native(args) {
  const shot = join(dir, 'native.png');
  const gif = join(dir, 'native.gif');
  let code = 0;
  try {
    execFileSync(nativeBinary, ['--headless', '--screenshot', shot, '--gif', gif, ...args], { stdio: 'ignore' });
  } catch (e) {
    code = e.status;
  }
  return { code, screen: readPng(shot).pixels, gif: readFileSync(gif) };
}

async function keep(page, what) {
  const kept = await page.evaluate(async (w) => {
    const k = await dskduel.keep(w);
    return { replay: k.replay, link: k.link, final: k.final, gif: k.gif ? Array.from(k.gif) : null };
  }, what);
  if (kept.gif) kept.gif = Buffer.from(kept.gif);
  return kept;
}

const withoutComments = (text) => text.split('\n').filter((line) => !line.startsWith('#')).join('\n');

// How many pixels of the GIF's last frame, as the browser's own decoder shows
// it, differ from the game's screen in the VGA palette: a second reader of the
// game's GIFs, beside the native tests' giflib.
function lastFrameDifferences(page) {
  return page.evaluate(async () => {
    const decoder = new ImageDecoder({ data: dskduel.kept.gif, type: 'image/gif' });
    await decoder.tracks.ready;
    const { image } = await decoder.decode({ frameIndex: decoder.tracks.selectedTrack.frameCount - 1 });
    const canvas = new OffscreenCanvas(640, 480);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const rgba = context.getImageData(0, 0, 640, 480).data;
    const palette = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
      0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];
    const screen = dskduel.screen();
    let wrong = 0;
    for (let i = 0; i < 640 * 480; ++i) {
      if (((rgba[4 * i] << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2]) !== palette[screen[i]]) ++wrong;
    }
    return wrong;
  });
}

async function ended(page) {
  await page.waitForFunction(() => dskduel.state === 'ended', { timeout: 30000 });
}

describe('keeping a match', () => {
  test("a scripted match's GIF and replay file are the native --gif's and --record's", async () => {
    const { page, errors } = await site.open('?seed=5&words=trace&keys=d1%5Cr%5Cr%5Cr');
    await ended(page);
    const kept = await keep(page, 'gif');
    assert.equal(kept.final, true);
    const record = join(dir, 'native.ddr');
    const run = native(['--seed', '5', '--keys', 'd1\\r\\r\\r', '--record', record, 'trace']);
    assert.equal(run.code, 0);
    assert.equal(withoutComments(kept.replay), withoutComments(readFileSync(record, 'utf8')));
    assert.match(kept.replay, /^# recorded .* UTC; ended with exit code 0 \(the match was played to its end\)/m);
    assert.ok(kept.gif.length > 10000, `a GIF of ${kept.gif.length} bytes`);
    assert.ok(kept.gif.equals(run.gif), `the GIFs differ: ${kept.gif.length} bytes on the page, ${run.gif.length} native`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  // One match typed live, with pauses between the keys, kept at a key wait and
  // at its end (Esc); then its link and its file played on pages.
  let final;
  let finalScreen;

  test('a match typed live plays natively from its file, at a key wait and at its end', async () => {
    const { page, errors } = await site.open('?seed=8&skill=3');
    await settle(page);
    for (const key of ['c', '2', 'Enter', '4', '5', 'Enter', '6', '0', 'Enter', '5']) {
      await new Promise((done) => setTimeout(done, 150));
      await page.keyboard.press(key);
      await settle(page);
    }
    const partial = await keep(page, 'gif');
    assert.equal(partial.final, false);
    assert.match(partial.replay, /^skill 3$/m);
    // The player's pauses are kept, as a window's recording keeps them.
    const waits = [...partial.replay.matchAll(/^waits (.*)$/gm)].flatMap((m) => m[1].split(' ').map(Number));
    assert.ok(waits.filter((w) => w >= 100).length >= 5, `waits: ${waits}`);
    assert.doesNotMatch(partial.replay, /^screen /m, 'kept before the end: no last screen claimed');
    writeFileSync(join(dir, 'partial.ddr'), partial.replay);
    const partialRun = native(['--replay', join(dir, 'partial.ddr')]);
    assert.equal(partialRun.code, 255, 'its keys run out where the page waits');
    const shown = await shownColours(page);
    assert.ok(shown.equals(partialRun.screen), firstDifference(shown, partialRun.screen));
    assert.ok(partial.gif.equals(partialRun.gif), `GIFs: ${partial.gif.length} against ${partialRun.gif.length}`);
    assert.equal(await lastFrameDifferences(page), 0, "the GIF's last frame, in the browser, is the screen");

    await page.keyboard.press('Escape');
    await ended(page);
    assert.equal(await page.evaluate(() => dskduel.exitCode), 1);
    final = await keep(page, 'gif');
    assert.equal(final.final, true);
    assert.match(final.replay, /^screen [0-9a-f]{16}$/m);
    writeFileSync(join(dir, 'final.ddr'), final.replay);
    const finalRun = native(['--replay', join(dir, 'final.ddr')]);
    assert.equal(finalRun.code, 1, 'ends as recorded, on the recorded screen (5 if not)');
    finalScreen = await shownColours(page);
    assert.ok(final.gif.equals(finalRun.gif));
    assert.ok(final.link.length < final.replay.length / 2, `a link of ${final.link.length} characters`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('its link plays it again on a page, and so does its file dropped on one', async (t) => {
    if (!final) t.skip('needs the match above');
    const { page, errors } = await site.open(`?mute=1&replay=${final.link}`);
    await ended(page);
    assert.equal(await page.evaluate(() => dskduel.exitCode), 1);
    assert.ok((await shownColours(page)).equals(finalScreen));
    assert.equal(await page.$eval('#notes', (n) => n.hidden), true, 'no note that it ended elsewhere');

    // Dropped on a page that plays another game: the page starts again with it,
    // and its address becomes the replay's link.
    await page.goto(`${site.origin}/?seed=3`);
    await settle(page);
    const drop = (name, text) => page.evaluate((n, body) => {
      const files = new DataTransfer();
      files.items.add(new File([body], n, { type: 'text/plain' }));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
    }, name, text);
    await Promise.all([page.waitForNavigation(), drop('final.ddr', final.replay)]);
    await ended(page);
    assert.equal(await page.evaluate(() => dskduel.exitCode), 1);
    assert.ok((await shownColours(page)).equals(finalScreen));
    assert.equal(new URL(page.url()).searchParams.get('replay'), final.link);

    // Another seed: the same keys end on another screen, and the page says so.
    const altered = final.replay.replace(/^seed \d+$/m, 'seed 9');
    await Promise.all([page.waitForNavigation(), drop('altered.ddr', altered)]);
    await ended(page);
    assert.match(await page.$eval('#notes', (n) => n.textContent), /ends on another screen than the one recorded/);

    // Not a replay: the page says what is wrong with it, in place of the game.
    await Promise.all([page.waitForNavigation(), drop('notes.txt', 'shopping list\n')]);
    await page.waitForFunction(() => dskduel.state === 'ended', { timeout: 10000 });
    assert.match(await page.$eval('#message', (m) => m.textContent), /not a replay the game can play: .*line 1/);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('the seed', () => {
  test("an unseeded game names its seed, whose link builds the same skyline", async () => {
    const skyline = async (query) => {
      const { page } = await site.open(query);
      await settle(page);
      for (const key of ['c', '1', 'Enter']) await page.keyboard.press(key);
      await settle(page);
      const seed = await page.evaluate(() => dskduel.seed);
      const shown = await page.$eval('#seed-line', (s) => (s.hidden ? '' : s.textContent));
      const link = await page.$eval('#seed-link', (a) => a.href);
      const screen = await shownColours(page);
      await page.close();
      return { seed, shown, link, screen };
    };
    const first = await skyline('?skill=2');
    assert.ok(Number.isInteger(first.seed), `seed ${first.seed}`);
    assert.match(first.shown, new RegExp(`seed ${first.seed}$`));
    const link = new URL(first.link);
    assert.equal(link.searchParams.get('seed'), String(first.seed));
    assert.equal(link.searchParams.get('skill'), '2');
    const again = await skyline(link.search);
    assert.equal(again.seed, first.seed);
    assert.ok(again.screen.equals(first.screen), firstDifference(again.screen, first.screen));
    const other = await skyline('?skill=2');
    assert.notEqual(other.seed, first.seed);
  });
});
