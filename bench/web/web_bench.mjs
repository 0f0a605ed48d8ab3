// The web page's figures, in Debian's Chromium, headless:
//   size     the site's files, icons/ too, in all and gzip-compressed (goal: 1.5 MB, 140 KB)
//   start    from the page's first byte asked for to the title drawn on the
//            canvas, no cache, median of N loads (goal: 250 ms)
//   idle     the tab's CPU at the title menu (a key wait) and on the
//            instructions (a key poll), from the renderer's own task time (goal: 1%)
//   pacing   a seeded demo's wall time over its virtual time from the native
//            headless runner (goal: at most 1.05)
// Usage: node bench/web/web_bench.mjs [size|start|idle|pacing ...]
// Environment: DD_BENCH_LOADS (10), DD_BENCH_IDLE_S (5), DD_BENCH_SEED (6),
// DD_BENCH_POINTS (9). Needs build-web/site, build/dskduel and tests/web/setup.sh.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { launchBrowser, nativeBinary, openGame, serveSite, settle, siteDir } from '../../tests/web/support.mjs';

const wanted = process.argv.slice(2).length ? process.argv.slice(2) : ['size', 'start', 'idle', 'pacing'];
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function size() {
  let raw = 0;
  let packed = 0;
  const rows = [];
  // Every file, icons/ too.
  const names = (dir) => readdirSync(join(siteDir, dir), { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))
    .flatMap((e) => (e.isDirectory() ? names(join(dir, e.name)) : [join(dir, e.name)]));
  for (const name of names('')) {
    const bytes = statSync(join(siteDir, name)).size;
    const gz = gzipSync(readFileSync(join(siteDir, name)), { level: 9 }).length;
    raw += bytes;
    packed += gz;
    rows.push(`${name} ${bytes}/${gz}`);
  }
  console.log(`size: ${rows.join(', ')}`);
  console.log(`size: ${(raw / 1024).toFixed(0)} KB in all, ${(packed / 1024).toFixed(0)} KB gzip -9 (goals 1536 KB, 140 KB)`);
}

async function start(browser, origin) {
  const loads = Number(process.env.DD_BENCH_LOADS || 10);
  const times = [];
  for (let i = 0; i < loads; ++i) {
    const page = await browser.newPage();
    await page.setCacheEnabled(false);
    await page.goto(`${origin}/?seed=1`);
    await page.waitForFunction(() => window.dskduel && dskduel.firstPictureAt !== null, { polling: 10 });
    // performance.now() counts from the moment the page began to load.
    times.push(await page.evaluate(() => dskduel.firstPictureAt));
    await page.close();
  }
  console.log(`start: first title picture, median of ${loads}: ${median(times).toFixed(0)} ms (runs: ${times.map((t) => t.toFixed(0)).join(' ')}; goal 250 ms)`);
}

// The renderer's task time over a few seconds, as a share of one core.
async function taskShare(page, seconds) {
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const task = async () => (await session.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const t0 = await task();
  const w0 = performance.now();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const t1 = await task();
  const w1 = performance.now();
  return (100 * (t1 - t0) * 1000) / (w1 - w0);
}

async function idle(browser, origin) {
  const seconds = Number(process.env.DD_BENCH_IDLE_S || 5);
  for (const [name, keys] of [['title', ''], ['instructions', 'i']]) {
    const { page } = await openGame(browser, origin, `?seed=1&keys=${keys}`);
    await settle(page);
    await new Promise((r) => setTimeout(r, 1000)); // past the start-up
    console.log(`idle: ${name.padEnd(12)} ${(await taskShare(page, seconds)).toFixed(2)}% of one core over ${seconds} s (goal under 1%)`);
    await page.close();
  }
  // What the browser itself spends on a 15 ms timer, the pace of the game's key polls.
  const page = await browser.newPage();
  await page.evaluate(() => { const loop = () => setTimeout(loop, 15); loop(); });
  console.log(`idle: an empty page's 15 ms timer loop, for comparison: ${(await taskShare(page, seconds)).toFixed(2)}% of one core`);
  await page.close();
}

async function pacing(browser, origin) {
  const seed = Number(process.env.DD_BENCH_SEED || 6);
  const points = Number(process.env.DD_BENCH_POINTS || 9);
  const keys = `d${points}\\r`;
  // The native run stops at the game-over wait, where its sound log ends.
  const dir = mkdtempSync(join(tmpdir(), 'dskduel-bench-'));
  try {
    execFileSync(nativeBinary, ['--headless', '--seed', String(seed), '--keys', keys, '--sound-log', join(dir, 'log')],
      { stdio: 'ignore' });
  } catch {
    // Exit code 255: the keys ran out at the wait, as meant.
  }
  const log = readFileSync(join(dir, 'log'), 'utf8');
  rmSync(dir, { recursive: true, force: true });
  const virtualMs = Number(log.trim().split('\n').pop().split(' ')[0]);
  const { page } = await openGame(browser, origin, `?seed=${seed}&mute=1&keys=${encodeURIComponent(keys)}`);
  // Looked at from here: one wait in the page would outlast the browser protocol's time limit.
  const deadline = Date.now() + 2 * virtualMs + 60000;
  while (await page.evaluate(() => dskduel.state) !== 'waiting') {
    if (Date.now() > deadline) throw new Error('pacing: the demo did not reach its end');
    await new Promise((r) => setTimeout(r, 100));
  }
  const wallMs = await page.evaluate(() => dskduel.waitingSince - dskduel.startedAt);
  console.log(`pacing: a ${points}-point demo, seed ${seed}: virtual ${virtualMs} ms, wall ${wallMs.toFixed(0)} ms, wall / virtual ${(wallMs / virtualMs).toFixed(4)} (goal at most 1.05)`);
  await page.close();
}

if (wanted.includes('size')) size();
const needsBrowser = wanted.filter((w) => w !== 'size');
if (needsBrowser.length) {
  const server = await serveSite();
  const browser = await launchBrowser();
  try {
    if (wanted.includes('start')) await start(browser, server.origin);
    if (wanted.includes('idle')) await idle(browser, server.origin);
    if (wanted.includes('pacing')) await pacing(browser, server.origin);
  } finally {
    await browser.close();
    server.close();
  }
}
