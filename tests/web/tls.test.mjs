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

import {
  answerOffer, assertEndedAs, assertSame, launchBrowser, matchEnd, nativeBinary, openGame, readPng, roomCode, runNative, startRelay,
} from './support.mjs';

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

describe('online through a proxy that ends TLS', () => {
  const processes = [];
  let relay;
  let dir;
  let site;
  let browsers;
  let native;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'dskduel-tls-'));
    const { bundle, spki } = makeCertificate(dir);
    relay = await startRelay();
    site = await startProxy(dir, bundle, relay.port, processes);
    const trust = [`--ignore-certificate-errors-spki-list=${spki}`];
    browsers = [await launchBrowser(trust), await launchBrowser(trust)];
    native = runNative(3, 'd1\\rxx', ['trace']);
    assert.equal(native.code, 0);
  });
  after(async () => {
    for (const browser of browsers || []) await browser.close();
    for (const child of processes) child.kill('SIGTERM');
    relay?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test('two pages over https and wss play the match one keyboard plays', async () => {
    const host = await openGame(browsers[0], site.origin, '?online=host&seed=3&words=trace&keys=d1%5Crxx');
    assert.equal(await host.page.evaluate(() => location.protocol), 'https:');
    const code = await roomCode(host.page);
    const joiner = await openGame(browsers[1], site.origin, `?room=${code}&keys=ab`);
    const ends = Promise.all([matchEnd(host.page), matchEnd(joiner.page)]);
    await answerOffer(host.page);
    const [h, j] = await ends;
    assertEndedAs(native, { host: h, joiner: j });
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
    const page = await matchEnd(host.page);
    assert.equal(await desktopCode, 0, said);
    assertEndedAs(native, { 'the page': page });
    assertSame(readPng(shot).pixels, native.screen.pixels, 'the desktop');
    assert.equal(readFileSync(log, 'utf8'), native.soundLog, 'the desktop: the sound log');
    assert.deepEqual(host.errors, []);
    await host.page.close();
  });

});
