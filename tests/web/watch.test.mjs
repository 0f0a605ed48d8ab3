// A third page watches two pages' match through the relay they are served
// from, coming late: it catches up from the room's log and ends with the
// pictures and sound log of one keyboard in the native runner. Each page's
// status line says where the match stands.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { answerOffer, assertEndedAs, matchEnd, openGame, roomCode, runNative, useRelay } from './support.mjs';

const statusLine = (page) => page.evaluate(() => document.getElementById('status-line').textContent);

describe('watching through the relay', () => {
  const relay = useRelay(3);

  test('a watching page that comes late ends on the screen one keyboard gives', async () => {
    const { browsers } = relay;
    const host = await openGame(browsers[0], relay.origin, '?online=host&seed=3&words=trace&keys=d1%5Crxx');
    const code = await roomCode(host.page);
    const text = await host.page.evaluate(() => document.body.innerText);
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
    const ends = Promise.all([matchEnd(host.page), matchEnd(joiner.page), matchEnd(watcher.page)]);
    await answerOffer(joiner.page);
    const [h, j, w] = await ends;
    const native = runNative(3, 'd1\\rxx', ['trace']);
    assert.equal(native.code, 0);
    assertEndedAs(native, { host: h, joiner: j, watcher: w });
    // Once the match is over the status line goes.
    assert.equal(await statusLine(watcher.page), '');
    assert.equal(await watcher.page.title(), 'DisketteDuel');
    // The watcher says nothing of what it caught up on: its words are the end of the host's.
    const said = (side) => side.page.$$eval('#transcript li', (items) => items.map((item) => item.textContent));
    const [hostSaid, watcherSaid] = [await said(host), await said(watcher)];
    assert.ok(watcherSaid.length > 0 && watcherSaid.length < hostSaid.length, `${watcherSaid.length} of ${hostSaid.length}`);
    assert.deepEqual(watcherSaid, hostSaid.slice(-watcherSaid.length));
    for (const side of [host, joiner, watcher]) assert.deepEqual(side.errors, []);
  });

  test('a watch link to a room that does not exist says so', async () => {
    const { page } = await openGame(relay.browsers[0], relay.origin, '?watch=ZZZZZZ');
    await page.waitForFunction(() => /no such room/.test(document.body.innerText), { timeout: 20000 });
    await page.waitForFunction(() => dskduel.state === 'ended' && dskduel.exitCode === 3, { timeout: 20000 });
  });
});
