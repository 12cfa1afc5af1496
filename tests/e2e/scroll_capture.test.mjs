// Automatic scroll capture on the real program: a test window shows a tall
// known page; the program scrolls it with its helper and stitches the frames.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { BINARY, makeTempDir, programFor, waitFor, tool } from './lib/program.mjs';
import { decodePng, readPpm, rowsEqual } from './lib/images.mjs';
import { pressKeys, windowsOf } from './lib/x11.mjs';
import { waitForBindings } from './lib/bindings.mjs';

const TOOL = tool('scroll_page');
const PAGE = { x: 300, y: 200, width: 640, height: 500, pageHeight: 2200 };
// A page whose end no capture reaches before its frame or time limit: a
// capture of it that ends was ended by a key, however late the test got to
// press it (on a loaded machine, frame 30 was seen to come before the answer
// to the call that started the capture).
const ENDLESS_PAGE_HEIGHT = 1000000;
let program;
let expected;

async function dumpPage(pageHeight) {
  const dump = path.join(makeTempDir(), 'page.ppm');
  await new Promise((resolve, reject) =>
    spawn(TOOL, ['0', '0', String(PAGE.width), '1', String(pageHeight), '--dump', dump]).on('exit', (code) =>
      code === 0 ? resolve() : reject(new Error('dump failed')),
    ),
  );
  return readPpm(dump);
}

before(async () => {
  expected = await dumpPage(PAGE.pageHeight);
});

/** A program and a test page of the test's own; answers the page's client area in root coordinates. */
async function start(t, extra = [], pageHeight = PAGE.pageHeight) {
  const page = spawn(TOOL, [PAGE.x, PAGE.y, PAGE.width, PAGE.height, pageHeight, ...extra].map(String), {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  page.lines = '';
  page.stdout.on('data', (d) => (page.lines += d));
  const exited = new Promise((resolve) => page.once('exit', resolve));
  t.after(async () => {
    page.kill();
    await exited;
    await waitFor(() => !windowsOf('scroll_page').some((w) => w.mapped), { what: 'the test page to go' });
  });
  await waitFor(() => page.lines.includes('ready'), { what: 'the test page' });
  const win = await waitFor(() => windowsOf('scroll_page').find((w) => w.mapped), { what: 'the test page mapped' });
  program = await programFor(t);
  await waitForBindings(program);
  return { page, origin: { x: win.x, y: win.y } };
}

async function fetchCapture() {
  const answer = await program.invoke('get_capture_bytes');
  assert.equal(answer.kind, 'bytes');
  return decodePng(Buffer.from(answer.base64, 'base64'));
}

/** Scroll-captures the region 600 x 440 at (20, 30) of the page until it ends by itself at its bottom. */
async function captureToBottom(origin) {
  await program.use('capture');
  await program.recordEvents(['capture-ready', 'capture-error']);
  const region = { x: origin.x + 20, y: origin.y + 30, w: 600, h: 440 };
  const started = await program.invoke('begin_scroll_capture', region);
  assert.equal(started.status, 200, JSON.stringify(started));
  await waitFor(async () => (await program.recorded()).length > 0, { timeout: 90000, what: 'the end of the capture' });
  const [ready] = await program.recorded();
  assert.deepEqual(ready, { event: 'capture-ready', payload: { mime: 'image/png', mode: 'scroll-final' } });
  assert.match(program.log(), /\[scroll\/mac\] bottom reached/);
}

test('a scroll capture runs to the bottom and stitches the whole page', async (t) => {
  const { origin } = await start(t);
  await captureToBottom(origin);

  const image = await fetchCapture();
  // The first frame shows page rows from 30; the page ends at row 2200.
  assert.equal(image.width, 600);
  assert.equal(image.height, PAGE.pageHeight - (PAGE.height - 440 - 30) - 30);
  for (let y = 0; y < image.height; y++) {
    assert.ok(rowsEqual(image, y, 0, expected, 30 + y, 20, 600), `row ${y} of the stitched image`);
  }
});

test('a page that does not scroll ends at its one frame, the program not taken for one that stopped drawing', async (t) => {
  const { origin } = await start(t, [], PAGE.height);
  await captureToBottom(origin);
  assert.doesNotMatch(program.log(), /a click back up changed nothing/);
  const image = await fetchCapture();
  assert.equal(image.height, 440);
  const short = await dumpPage(PAGE.height);
  for (let y = 0; y < image.height; y++) assert.ok(rowsEqual(image, y, 0, short, 30 + y, 20, 600), `row ${y} of the result`);
});

test('a page that one click moves past the region leaves gaps that the result and the editor report', async (t) => {
  // 400 rows a click in a 300-row region: no two frames share 80 rows, so
  // no retry can join them. Every frame is kept, each gap is logged, and
  // "capture-ready" carries their number for the editor's line.
  const { origin } = await start(t, ['--click', 400]);
  await program.use('capture');
  await program.recordEvents(['capture-ready', 'capture-error']);
  const before = program.log().length;
  const region = { x: origin.x + 20, y: origin.y + 100, w: 600, h: 300 };
  assert.equal((await program.invoke('begin_scroll_capture', region)).status, 200);
  await waitFor(async () => (await program.recorded()).length > 0, { timeout: 90000, what: 'the end of the capture' });
  const [ready] = await program.recorded();
  const log = program.log().slice(before);
  const gaps = log.match(/\[scroll\/stitch\] gap at row \d+: /g) ?? [];
  assert.ok(gaps.length >= 3, log);
  assert.deepEqual(ready, { event: 'capture-ready', payload: { gaps: gaps.length, mime: 'image/png', mode: 'scroll-final' } });
  assert.match(log, /\[scroll\/mac\] bottom reached/);
  const note = () => program.session.execute('const n = document.querySelector(\'[role="note"]\'); return n && n.textContent;');
  assert.equal(await waitFor(note, { what: 'the line over the editor' }), 'Part of the page could not be joined');
  // Every frame after a gap is laid whole below the one before it.
  const image = await fetchCapture();
  assert.ok(image.height >= 300 * (gaps.length + 1), `height ${image.height}`);
});

test('the stop key ends a capture early with a shorter result', async (t) => {
  const { origin } = await start(t, [], ENDLESS_PAGE_HEIGHT);
  await program.use('capture');
  await program.recordEvents(['capture-ready', 'capture-error']);
  const region = { x: origin.x + 20, y: origin.y + 30, w: 600, h: 440 };
  const before = program.log().length;
  assert.equal((await program.invoke('begin_scroll_capture', region)).status, 200);
  // A second start while it runs is refused.
  assert.equal((await program.invoke('begin_scroll_capture', region)).value, 'Scroll capture already in progress');
  await waitFor(() => /\[scroll\/mac\] frame 1 /.test(program.log().slice(before)), {
    timeout: 30000,
    what: 'a second frame',
  });
  pressKeys('shift+F2');
  await waitFor(async () => (await program.recorded()).length > 0, { timeout: 30000, what: 'the end' });
  assert.equal((await program.recorded())[0].payload.mode, 'scroll-final');
  assert.doesNotMatch(program.log().slice(before), /bottom reached|-frame limit|-second limit/);
  const image = await fetchCapture();
  assert.ok(image.height > 440, `height ${image.height}`);
  const truth = await dumpPage(30 + image.height);
  for (let y = 0; y < image.height; y += 7) assert.ok(rowsEqual(image, y, 0, truth, 30 + y, 20, 600), `row ${y}`);
});

test('Escape cancels the capture and opens no editor', async (t) => {
  // A page the capture cannot reach the end of before the key comes.
  const { origin } = await start(t, [], ENDLESS_PAGE_HEIGHT);
  await program.use('capture');
  await program.recordEvents(['capture-ready', 'capture-error']);
  const before = program.log().length;
  assert.equal(
    (await program.invoke('begin_scroll_capture', { x: origin.x + 20, y: origin.y + 30, w: 600, h: 440 })).status,
    200,
  );
  await waitFor(() => program.log().slice(before).includes('scroll helper:'), { what: 'the worker to start' });
  pressKeys('Escape');
  await waitFor(async () => (await program.recorded()).length > 0, { timeout: 30000, what: 'the end' });
  assert.deepEqual(await program.recorded(), [{ event: 'capture-error', payload: 'scroll capture cancelled' }]);
});

test('without its helper the capture fails with "scroll helper not found"', async (t) => {
  const folder = makeTempDir('orvanta-nohelper-');
  const copy = path.join(folder, 'orvanta');
  fs.copyFileSync(BINARY, copy);
  fs.chmodSync(copy, 0o755);
  program = await programFor(t, { binary: copy });
  await program.use('capture');
  await program.recordEvents(['capture-error']);
  assert.equal((await program.invoke('begin_scroll_capture', { x: 100, y: 100, w: 400, h: 300 })).status, 200);
  await waitFor(async () => (await program.recorded()).length > 0, { what: 'the error' });
  const [error] = await program.recorded();
  assert.ok(error.payload.startsWith('scroll helper not found'), error.payload);
});
