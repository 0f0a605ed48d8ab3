// The relay behind HAProxy ending TLS, as a site is run on the internet: a
// self-signed certificate made here, the page served over https:// and its
// connections over wss://, the desktop game on the proxy's plain port. Two
// pages play one match, then a page and a headless desktop game; every side
// ends with the pictures and sound log of one keyboard.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { firstDifference, launchBrowser, nativeBinary, openGame, readPng, root, runNative, siteDir } from './support.mjs';

const relayBinary = process.env.DD_RELAY || join(root, 'build/dskduel-relay');
// Debian puts HAProxy in /usr/sbin, which a user's PATH may lack.
const haproxy = existsSync('/usr/sbin/haproxy') ? '/usr/sbin/haproxy' : 'haproxy';

// A port free on 127.0.0.1 a moment ago, for HAProxy to bind.
function freePort() {
  return new Promise((done) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// Waits until something takes connections on the port, or fails after 5 s.
async function listening(port) {
  const { connect } = await import('node:net');
  for (let tries = 0; tries < 100; ++tries) {
    const up = await new Promise((done) => {
      const socket = connect(port, '127.0.0.1', () => { socket.destroy(); done(true); });
      socket.on('error', () => done(false));
    });
    if (up) return;
    await new Promise((done) => setTimeout(done, 50));
  }
  throw new Error(`nothing listens on ${port}`);
}

// A key and a certificate for 127.0.0.1, and the base64 SHA-256 of its public
// key, which Chromium is told to trust (that certificate and no other).
function makeCertificate(dir) {
  const key = join(dir, 'key.pem');
  const cert = join(dir, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1',
    '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
    '-keyout', key, '-out', cert], { stdio: 'ignore' });
  const bundle = join(dir, 'site.pem');
  writeFileSync(bundle, Buffer.concat([readFileSync(cert), readFileSync(key)]));
  const publicKey = execFileSync('openssl', ['x509', '-in', cert, '-noout', '-pubkey']);
  const der = execFileSync('openssl', ['pkey', '-pubin', '-outform', 'der'], { input: publicKey });
  const spki = execFileSync('openssl', ['dgst', '-sha256', '-binary'], { input: der }).toString('base64');
  return { bundle, spki };
}

// The relay on a free port, serving the site; resolves to its port.
function startRelay(processes) {
  const relay = spawn(relayBinary, ['--port', '0', '--site', siteDir], { stdio: ['ignore', 'pipe', 'inherit'] });
  processes.push(relay);
  return new Promise((done, fail) => {
    relay.stdout.on('data', (chunk) => {
      const port = /port (\d+)/.exec(String(chunk));
      if (port) done(Number(port[1]));
    });
    relay.on('exit', (code) => fail(new Error(`the relay ended with ${code}`)));
  });
}

async function startProxy(dir, bundle, relayPort, processes) {
  const tls = await freePort();
  const plain = await freePort();
  const config = join(dir, 'haproxy.cfg');
  writeFileSync(config, `global
  maxconn 200
defaults
  mode http
  timeout connect 5s
  timeout client 60s
  timeout server 60s
  timeout tunnel 120s
frontend dskduel
  bind 127.0.0.1:${tls} ssl crt ${bundle}
  bind 127.0.0.1:${plain}
  default_backend relays
backend relays
  server relay1 127.0.0.1:${relayPort}
`);
  const proxy = spawn(haproxy, ['-f', config, '-db'], { stdio: ['ignore', 'ignore', 'inherit'] });
  processes.push(proxy);
  await listening(tls);
  await listening(plain);
  return { origin: `https://127.0.0.1:${tls}`, plain: `ws://127.0.0.1:${plain}` };
}

async function ended(page) {
  await page.waitForFunction(() => window.dskduel && dskduel.state === 'ended', { timeout: 60000, polling: 50 });
  return page.evaluate(() => ({
    code: dskduel.exitCode,
    screen: Array.from(dskduel.screen()),
    soundLog: dskduel.soundLog(),
  }));
}

// The room's code, once the host's page names it.
async function roomCode(page) {
  await page.waitForFunction(() => /room [0-9A-Z]{6}/.test(document.body.innerText), { timeout: 20000 });
  return /room ([0-9A-Z]{6})/.exec(await page.evaluate(() => document.body.innerText))[1];
}

// The closing text screen's 400 dot rows fill the page's 480 as the window shows them.
function asThePageShowsIt(screen) {
  const closing = Buffer.alloc(640 * 480);
  for (let y = 0; y < 480; ++y) {
    const from = Math.floor((y * 400) / 480) * 640;
    screen.pixels.copy(closing, y * 640, from, from + 640);
  }
  return closing;
}

describe('online through a proxy that ends TLS', () => {
  const processes = [];
  let dir;
  let site;
  let browsers;
  let native;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'dskduel-tls-'));
    const { bundle, spki } = makeCertificate(dir);
    site = await startProxy(dir, bundle, await startRelay(processes), processes);
    const trust = [`--ignore-certificate-errors-spki-list=${spki}`];
    browsers = [await launchBrowser(trust), await launchBrowser(trust)];
    native = runNative(3, 'd1\\rxx', ['trace']);
    assert.equal(native.code, 0);
  });
  after(async () => {
    for (const browser of browsers || []) await browser.close();
    for (const child of processes) child.kill('SIGTERM');
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test('two pages over https and wss play the match one keyboard plays', async () => {
    const host = await openGame(browsers[0], site.origin, '?online=host&seed=3&words=trace&keys=d1%5Crxx');
    assert.equal(await host.page.evaluate(() => location.protocol), 'https:');
    const code = await roomCode(host.page);
    const joiner = await openGame(browsers[1], site.origin, `?room=${code}&keys=ab`);
    const closing = asThePageShowsIt(native.screen);
    const sides = await Promise.all([ended(host.page), ended(joiner.page)]);
    for (const [name, side] of [['host', sides[0]], ['joiner', sides[1]]]) {
      assert.equal(side.code, 0, name);
      const shown = Buffer.from(side.screen);
      assert.ok(shown.equals(closing), `${name}: ${firstDifference(shown, closing)}`);
      assert.equal(side.soundLog, native.soundLog, `${name}: the sound log`);
    }
    assert.deepEqual(host.errors, []);
    assert.deepEqual(joiner.errors, []);
    await host.page.close();
    await joiner.page.close();
  });

  test('a page over wss and a desktop game on the plain port meet in one room', async () => {
    const host = await openGame(browsers[0], site.origin, '?online=host&seed=3&words=trace&keys=d1%5Crxx');
    const code = await roomCode(host.page);
    const shot = join(dir, 'join.png');
    const log = join(dir, 'join.log');
    const desktop = spawn(nativeBinary, ['--headless', '--keys', 'ab', '--relay', site.plain, '--join', code,
      '--screenshot', shot, '--sound-log', log], { stdio: ['ignore', 'ignore', 'pipe'] });
    let said = '';
    desktop.stderr.on('data', (chunk) => { said += chunk; });
    const desktopCode = new Promise((done) => desktop.on('exit', done));
    const page = await ended(host.page);
    assert.equal(await desktopCode, 0, said);
    assert.equal(page.code, 0);
    const shown = Buffer.from(page.screen);
    const closing = asThePageShowsIt(native.screen);
    assert.ok(shown.equals(closing), `the page: ${firstDifference(shown, closing)}`);
    assert.equal(page.soundLog, native.soundLog, 'the page: the sound log');
    const kept = readPng(shot).pixels;
    assert.ok(kept.equals(native.screen.pixels), `the desktop: ${firstDifference(kept, native.screen.pixels)}`);
    assert.equal(readFileSync(log, 'utf8'), native.soundLog, 'the desktop: the sound log');
    assert.deepEqual(host.errors, []);
    await host.page.close();
  });

});
