// Two pages play one match through the relay they are served from: the host's
// page opens a room and names it, the other joins by its link, and both end
// with the pictures and sound log of one keyboard in the native runner.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { answerOffer, assertEndedAs, matchEnd, openGame, roomCode, runNative, useRelay } from './support.mjs';

describe('online through the relay', () => {
  const relay = useRelay(2);

  test('a host page and a joining page play the match one keyboard plays', async () => {
    const [browser, other] = relay.browsers;
    const host = await openGame(browser, relay.origin, '?online=host&seed=3&words=trace&keys=d1%5Crxx');
    const code = await roomCode(host.page);
    const text = await host.page.evaluate(() => document.body.innerText);
    assert.match(text, new RegExp(`\\?room=${code}`), 'the host page gives the link to send');
    const joiner = await openGame(other, relay.origin, `?room=${code}&keys=ab`);
    const ends = Promise.all([matchEnd(host.page), matchEnd(joiner.page)]);
    await answerOffer(joiner.page);
    const [h, j] = await ends;
    const native = runNative(3, 'd1\\rxx', ['trace']);
    assert.equal(native.code, 0);
    assertEndedAs(native, { host: h, joiner: j });
    assert.deepEqual(host.errors, []);
    assert.deepEqual(joiner.errors, []);
  });

  test('a link to a room that does not exist says so', async () => {
    const { page } = await openGame(relay.browsers[0], relay.origin, '?room=ZZZZZZ');
    await page.waitForFunction(() => /no such room/.test(document.body.innerText), { timeout: 20000 });
  });
});
