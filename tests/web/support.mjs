// What the web tests and benchmarks share: the built site served on a loopback
// port, or by the relay for the online tests, Debian's Chromium driven headless
// through puppeteer-core, the native headless runner for the pictures and sound
// logs to compare with, a small reader for its indexed PNG files, and the
// checks of a page's picture and of a match's end against the native run.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { createRequire } from 'node:module';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';

// (import.meta.dirname is newer than Debian 12's Node 18.)
export const root = fileURLToPath(new URL('../..', import.meta.url));
export const siteDir = process.env.DD_WEB_SITE || join(root, 'build-web/site');
export const nativeBinary = process.env.DD_NATIVE || join(root, 'build/dskduel');
export const relayBinary = process.env.DD_RELAY || join(root, 'build/dskduel-relay');
const nodeModules = process.env.DD_WEB_NODE || join(root, 'build-web/node/node_modules');

const kTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.jhf': 'text/plain', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// Serves the site on 127.0.0.1 at a port the system picks; resolves to its
// origin. options.policy is a Content-Security-Policy header for every file;
// options.missing names files the server answers with 404.
export function serveSite(options = {}) {
  const missing = new Set(options.missing || []);
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(siteDir, path === '/' ? 'index.html' : path);
    try {
      if (!file.startsWith(siteDir) || missing.has(path.replace(/^\//, ''))) throw new Error('not served');
      const body = readFileSync(file);
      const headers = { 'Content-Type': kTypes[extname(file)] || 'application/octet-stream' };
      if (options.policy) headers['Content-Security-Policy'] = options.policy;
      response.writeHead(200, headers);
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise((done) => {
    server.listen(0, '127.0.0.1', () => {
      done({
        origin: `http://127.0.0.1:${server.address().port}`,
        close: () => { server.close(); server.closeAllConnections(); },
      });
    });
  });
}

// The system's Chromium, headless, with a fresh profile that nothing else
// shares; extraArgs go on its command line.
export async function launchBrowser(extraArgs = []) {
  const require = createRequire(join(nodeModules, 'x.js'));
  const puppeteer = require('puppeteer-core');
  const profile = mkdtempSync(join(tmpdir(), 'dskduel-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.DD_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox', '--headless', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run',
      `--user-data-dir=${profile}`, '--autoplay-policy=no-user-gesture-required', ...extraArgs,
    ],
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// The relay on a free port of 127.0.0.1, serving the site; resolves to its
// origin and port, and stop() ends it.
export function startRelay() {
  const relay = spawn(relayBinary, ['--port', '0', '--site', siteDir], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((done, fail) => {
    relay.stdout.on('data', (chunk) => {
      const port = /port (\d+)/.exec(String(chunk));
      if (port) {
        done({ origin: `http://127.0.0.1:${port[1]}`, port: Number(port[1]), stop: () => relay.kill('SIGTERM') });
      }
    });
    relay.on('exit', (code) => fail(new Error(`the relay ended with ${code}`)));
  });
}

// The site served and one browser for the tests around the call (a file's or
// a describe's), made before the first and closed after the last: the object
// returned has the browser and origin by then, and open(query, viewport) opens
// the page there as openGame does.
export function useSite() {
  let server;
  const site = {
    browser: null,
    origin: null,
    open: (query, viewport) => openGame(site.browser, site.origin, query, viewport),
  };
  before(async () => {
    server = await serveSite();
    site.origin = server.origin;
    site.browser = await launchBrowser();
  });
  after(async () => {
    await site.browser?.close();
    server?.close();
  });
  return site;
}

// The relay and count browsers for the tests around the call, made before the
// first and closed after the last; the object returned has the relay's origin
// and the browsers by then. One browser a page: a page behind another tab is
// hidden, and holds its game.
export function useRelay(count) {
  let relay;
  const match = { origin: null, browsers: [] };
  before(async () => {
    relay = await startRelay();
    match.origin = relay.origin;
    match.browsers = await Promise.all(Array.from({ length: count }, () => launchBrowser()));
  });
  after(async () => {
    await Promise.all(match.browsers.map((browser) => browser.close()));
    relay?.stop();
  });
  return match;
}

// Opens the page at query, gathering console errors and page faults in errors.
export async function openGame(browser, origin, query = '', viewport = { width: 800, height: 600 }) {
  const page = await browser.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.setViewport(viewport);
  await page.goto(`${origin}/${query}`);
  return { page, errors };
}

// Waits until the game has taken every key and waits for another one (or has ended).
export async function settle(page, timeout = 20000) {
  await page.waitForFunction(
    () => window.dskduel && ((dskduel.state === 'waiting' && dskduel.pendingKeys() === 0) || dskduel.state === 'ended'),
    { timeout, polling: 20 });
}

// Types text as key events and lets the game take them.
export async function type(page, keys) {
  for (const key of keys) {
    await page.keyboard.press(key);
  }
  await settle(page);
}

export async function shownColours(page) {
  return Buffer.from(await page.evaluate(() => Array.from(dskduel.screen())));
}

// The room's code, once the host's page names it.
export async function roomCode(page) {
  await page.waitForFunction(() => /room [0-9A-Z]{6}/.test(document.body.innerText), { timeout: 20000 });
  return /room ([0-9A-Z]{6})/.exec(await page.evaluate(() => document.body.innerText))[1];
}

// Waits until the page's game has ended; returns its exit code, screen (colour
// numbers), sound log, the page's text, what it caught up from the room's log
// (null if it never did) and its seed.
export async function matchEnd(page, timeout = 60000) {
  await page.waitForFunction(() => window.dskduel && dskduel.state === 'ended', { timeout, polling: 50 });
  const end = await page.evaluate(() => ({
    code: dskduel.exitCode,
    screen: Array.from(dskduel.screen()),
    soundLog: dskduel.soundLog(),
    text: document.body.innerText,
    caughtUp: dskduel.caughtUp,
    seed: dskduel.seed,
  }));
  return { ...end, screen: Buffer.from(end.screen) };
}

// Once the page asks whether to play another match in its room, answers
// with key ('n', no, unless given): a no ends both pages' runs.
export async function answerOffer(page, key = 'n', timeout = 60000) {
  await page.waitForFunction(() => dskduel.offering, { timeout, polling: 50 });
  await page.keyboard.press(key);
}

// Runs the native game headless; returns its exit code, screen (colour numbers)
// and sound log.
export function runNative(seed, keys, words = []) {
  const dir = mkdtempSync(join(tmpdir(), 'dskduel-native-'));
  const shot = join(dir, 'screen.png');
  const log = join(dir, 'sound.log');
  let code = 0;
  try {
    execFileSync(nativeBinary, ['--headless', '--seed', String(seed), '--keys', keys,
      '--screenshot', shot, '--sound-log', log, ...words], { stdio: 'ignore' });
  } catch (e) {
    code = e.status;
  }
  const result = { code, screen: readPng(shot), soundLog: readFileSync(log, 'utf8') };
  rmSync(dir, { recursive: true, force: true });
  return result;
}

// The pixels of an 8-bit, non-interlaced PNG: indexed (the game's screen
// files: one colour number a pixel) or RGB/RGBA (the browser's screenshots).
export function readPng(path) {
  const data = readFileSync(path);
  let at = 8;
  let width = 0;
  let height = 0;
  let bpp = 1;
  const chunks = [];
  while (at < data.length) {
    const length = data.readUInt32BE(at);
    const kind = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      bpp = { 3: 1, 2: 3, 6: 4 }[body[9]];
      if (body[8] !== 8 || !bpp || body[12] !== 0) throw new Error(`${path}: not an 8-bit PNG this reader knows`);
    } else if (kind === 'IDAT') {
      chunks.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(chunks));
  const stride = width * bpp;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= bpp ? pixels[y * stride + x - bpp] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? pixels[(y - 1) * stride + x - bpp] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c);
        const pb = Math.abs(a - c);
        const pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = (v + p) & 0xff;
    }
  }
  return { width, height, bpp, pixels };
}

// Where two pictures of colour numbers first differ, for a failure message.
export function firstDifference(a, b, width = 640) {
  for (let i = 0; i < Math.max(a.length, b.length); ++i) {
    if (a[i] !== b[i]) return `first difference at (${i % width}, ${Math.floor(i / width)}): ${a[i]} vs ${b[i]}`;
  }
  return 'none';
}

// Asserts that two pictures of colour numbers are the same, naming what they show.
export function assertSame(shown, expected, what) {
  assert.ok(shown.equals(expected), `${what}: ${firstDifference(shown, expected)}`);
}

// A native closing text screen as the page shows it: its 400 dot rows fill the
// page's 480 as the window shows them.
export function stretched(screen) {
  const out = Buffer.alloc(640 * 480);
  for (let y = 0; y < 480; ++y) {
    const row = Math.floor((y * 400) / 480) * 640;
    screen.pixels.copy(out, y * 640, row, row + 640);
  }
  return out;
}

// Asserts that each page of sides ({name: matchEnd's result}) ended the match
// as the native run did: exit code 0, its closing screen and its sound log.
export function assertEndedAs(native, sides) {
  const closing = stretched(native.screen);
  for (const [name, side] of Object.entries(sides)) {
    assert.equal(side.code, 0, `${name}: ${side.text}`);
    assertSame(side.screen, closing, name);
    assert.equal(side.soundLog, native.soundLog, `${name}: the sound log`);
  }
}

// Records what the page asks of Web Audio, before the page runs: in
// window.audioLog, every node made ({node, kind}), every start and stop of an
// oscillator and every value given to a parameter ({node, param, method, value,
// time}), in order; window.audioContexts holds the contexts.
export async function recordAudio(page) {
  await page.evaluateOnNewDocument(() => {
    window.audioLog = [];
    window.audioContexts = [];
    let count = 0;
    const Original = window.AudioContext;
    window.AudioContext = class extends Original {
      constructor(...args) {
        super(...args);
        audioContexts.push(this);
      }
    };
    const tag = (node, kind) => {
      node.tag = ++count;
      audioLog.push({ node: node.tag, kind });
      for (const param of ['frequency', 'gain']) {
        if (node[param]) node[param].owner = { node: node.tag, param };
      }
      return node;
    };
    for (const [make, kind] of [['createOscillator', 'oscillator'], ['createGain', 'gain']]) {
      const original = BaseAudioContext.prototype[make];
      BaseAudioContext.prototype[make] = function () { return tag(original.call(this), kind); };
    }
    for (const method of ['start', 'stop']) {
      const original = OscillatorNode.prototype[method];
      OscillatorNode.prototype[method] = function (time) {
        audioLog.push({ node: this.tag, method, time });
        return original.call(this, time);
      };
    }
    for (const method of ['setValueAtTime', 'setTargetAtTime']) {
      const original = AudioParam.prototype[method];
      AudioParam.prototype[method] = function (value, time, ...rest) {
        if (this.owner) audioLog.push({ ...this.owner, method, value, time });
        return original.call(this, value, time, ...rest);
      };
    }
  });
}
