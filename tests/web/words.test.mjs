// The page for a screen reader: a whole match heard through Chromium's
// accessibility tree, in a polite live region for what the screen shows and an
// assertive one for a hit and the result, and a transcript the player opens,
// which holds the very lines the native game writes with --transcript.
// Needs build-web/site (scripts/build-web.sh), build/dskduel and puppeteer-core.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { nativeBinary, settle, useSite } from './support.mjs';

const site = useSite();

function nativeTranscript(seed, keys) {
  const dir = mkdtempSync(join(tmpdir(), 'dskduel-words-'));
  try {
    execFileSync(nativeBinary, ['--headless', '--seed', String(seed), '--keys', keys,
      '--transcript', join(dir, 'words.txt')], { stdio: 'ignore' });
    return readFileSync(join(dir, 'words.txt'), 'utf8').split('\n').slice(0, -1);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The accessibility tree as Chromium gives it to a screen reader: each node's
// role, name, live politeness and the text of its subtree.
async function accessibilityTree(page) {
  const session = await page.createCDPSession();
  const { nodes } = await session.send('Accessibility.getFullAXTree');
  await session.detach();
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const texts = (node) => {
    if (node.role?.value === 'StaticText' || node.role?.value === 'InlineTextBox') {
      return node.role.value === 'StaticText' ? [node.name?.value ?? ''] : [];
    }
    return (node.childIds || []).flatMap((id) => (byId.has(id) ? texts(byId.get(id)) : []));
  };
  const property = (node, name) => node.properties?.find((p) => p.name === name)?.value?.value;
  return nodes.filter((n) => !n.ignored).map((n) => ({
    role: n.role?.value,
    name: n.name?.value,
    live: property(n, 'live'),
    node: n,
    texts: () => texts(n),
    children: () => (n.childIds || []).map((id) => byId.get(id)).filter((c) => c && !c.ignored),
  }));
}

test('a whole match is heard through the live regions, and its transcript is the native one', async () => {
  const seed = 1;
  // A shot backward into a building, the computer's answer, the IBM coming
  // down on itself, and the two keys that end the match's screens.
  const script = 'c1\\r180\\r100\\r90\\r10\\rxy';
  const keys = ['c', '1', 'Enter', '1', '8', '0', 'Enter', '1', '0', '0', 'Enter', '9', '0', 'Enter',
    '1', '0', 'Enter', 'x', 'y'];
  const { page, errors } = await site.open(`?seed=${seed}`);
  await settle(page);
  let tree = await accessibilityTree(page);
  const polite = () => tree.find((n) => n.live === 'polite' && n.role === 'log');
  const assertive = () => tree.find((n) => n.live === 'assertive' && n.role === 'alert');
  assert.ok(polite(), 'a polite log region');
  assert.ok(assertive(), 'an assertive alert region');
  assert.deepEqual(polite().texts(), [
    'DisketteDuel, version 1.0, by The DisketteDuel Team.',
    'Play with Computer: C, Two players: T, Demo: D, or see Instructions: I?',
  ], 'the title and its choices, before any key');

  for (const key of keys.slice(0, 14)) await page.keyboard.press(key);
  await settle(page, 60000);
  tree = await accessibilityTree(page);
  const heard = polite().texts();
  assert.equal(heard.at(-1), 'Please enter velocity.', heard.join(' | '));
  assert.ok(heard.includes('Wind to the left, moderate.'), heard.join(' | '));
  // Every sentence its own element: the two zeros of "100" are both read.
  const velocity = heard.indexOf('Velocity 100.');
  assert.deepEqual(heard.slice(velocity - 3, velocity + 2),
    ['1', '0', '0', 'Velocity 100.', 'The diskette hits a building 71 metres behind the IBM.'], heard.join(' | '));
  assert.equal(assertive().texts().length, 0, 'nothing has cut in yet');

  for (const key of keys.slice(14, 17)) await page.keyboard.press(key);
  await settle(page, 60000);
  tree = await accessibilityTree(page);
  assert.deepEqual(assertive().texts(), ['Game over: the Mac wins, IBM 0, Mac 1. Any key goes on.']);

  for (const key of keys.slice(17)) await page.keyboard.press(key);
  await page.waitForFunction(() => dskduel.state === 'ended', { timeout: 20000 });

  // The transcript opens from its summary; then its lines are in the tree.
  await page.click('#words summary');
  tree = await accessibilityTree(page);
  const list = tree.find((n) => n.role === 'list' && n.name === 'Everything the game said');
  assert.ok(list, 'the transcript list, once opened');
  const lines = list.children().map((item) => tree.find((n) => n.node === item).texts().join(''));
  assert.deepEqual(lines, nativeTranscript(seed, script));
  assert.ok(lines.includes('The IBM is hit by its own diskette! IBM 0, Mac 1.'));
  assert.deepEqual(errors, []);
  await page.close();
});
