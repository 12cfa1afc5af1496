// Images put on the clipboard on the real program: a large one is decoded
// while the program goes on answering the page, and what the clipboard then
// serves is the image itself, read back with xclip; a large one that another
// program put there is read as the page goes on being answered; an instant capture's
// image on the clipboard is, pixel for pixel, what the screen showed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { programFor, tool, waitFor } from './lib/program.mjs';
import { decodePng } from './lib/images.mjs';
import { grabArea } from './lib/targets.mjs';
import { clipboardPng, isPng, offerClipboard, pngOfRows } from './lib/panel.mjs';
import { pressKeys, screenSize, windowsOf } from './lib/x11.mjs';
import { waitForBindings } from './lib/bindings.mjs';

// An RGB image of width x height: a first row of noise, and every row below
// it one level brighter than the one above (stored with the "up" filter).
// Small as a PNG, but every pixel has to be decoded.
function bigPng(width, height, noise = crypto.randomBytes(width * 3)) {
  const stride = width * 3 + 1;
  const raw = Buffer.alloc(stride * height, 1);
  raw[0] = 0;
  noise.copy(raw, 1);
  for (let y = 1; y < height; y++) raw[y * stride] = 2;
  return pngOfRows(width, height, raw);
}

// Calls a cheap command over and over while the given command runs, and
// answers the largest gap between two answers.
const STALL_SCRIPT = `
const [name, body, done] = arguments;
const call = (name, body) => fetch('orvanta://ipc/' + encodeURIComponent(name), {
  method: 'POST', body, headers: { 'Content-Type': 'application/json' } });
let answer = null;
let last = performance.now(), largest = 0, calls = 0;
call(name, body).then(
  async (r) => { answer = { ok: r.ok, body: await r.text() }; },
  (e) => { answer = { ok: false, body: String(e) }; });
(async () => {
  while (answer === null) {
    await call('get_capture_mode', '{}');
    const now = performance.now();
    largest = Math.max(largest, now - last);
    last = now;
    calls++;
  }
  done({ answer, largest, calls });
})();`;

// The largest gap allowed between two answers of a cheap command. Decoding
// the 10000 x 10000 image below on the main thread held it 0.8-1 s on an
// idle machine (decoding it and encoding it again, as reading it from the
// clipboard does, several seconds) (longer on a slower or busier one), so a decode there shows
// as a gap of that size. A command's own round trip is a few milliseconds,
// and a loaded two-core machine adds scheduling delays of some tens of
// milliseconds: far below this bound.
const LARGEST_GAP_MS = 250;

// Runs `name` with `args` from the page while a cheap command is timed, and
// answers its reply.
async function answeredMeanwhile(t, program, name, args) {
  const { answer, largest, calls } = await program.session.executeAsync(STALL_SCRIPT, [name, JSON.stringify(args)]);
  assert.ok(answer.ok, `${name} failed: ${answer.body}`);
  assert.ok(calls > 1, `${name} was over before a second command was answered (${calls})`);
  t.diagnostic(`largest gap ${largest.toFixed(0)} ms over ${calls} calls`);
  assert.ok(largest < LARGEST_GAP_MS, `a command waited ${largest.toFixed(0)} ms while ${name} ran`);
  return JSON.parse(answer.body);
}

test('a large image is put on the clipboard while the program goes on answering, and xclip reads it back', async (t) => {
  const program = await programFor(t);
  const png = bigPng(10000, 10000);
  await answeredMeanwhile(t, program, 'copy_image_to_clipboard_b64', { data: png.toString('base64') });
  const served = clipboardPng();
  assert.ok(served, 'the clipboard offers image/png');
  assert.ok(served.equals(png), 'the clipboard serves the PNG that was copied, byte for byte');
});

test('a large image another program put on the clipboard is read while the program goes on answering', async (t) => {
  const program = await programFor(t);
  const [width, height] = [10000, 10000];
  const noise = crypto.randomBytes(width * 3);
  const png = bigPng(width, height, noise);
  const file = path.join(program.dataHome, 'big.png');
  fs.writeFileSync(file, png);
  const xclip = await offerClipboard(file, 'image/png');
  t.after(() => xclip.kill());
  const answer = await answeredMeanwhile(t, program, 'get_clipboard_image', {});
  assert.equal(typeof answer, 'string', 'the answer is the image in base64');
  const read = decodePng(Buffer.from(answer, 'base64'));
  assert.deepEqual([read.width, read.height], [width, height]);
  // Each row is the first row's noise one level brighter than the row above.
  let differ = 0;
  for (let y = 0, at = 0; y < height; y++)
    for (let x = 0; x < width; x++, at += 4) {
      for (let c = 0; c < 3; c++) if (read.pixels[at + c] !== ((noise[x * 3 + c] + y) & 255)) differ++;
      if (read.pixels[at + 3] !== 255) differ++;
    }
  assert.equal(differ, 0, 'channels that differ from the image put on the clipboard');
});

// A test window with known content, away from the panel's edge.
async function patternWindow(t, rect) {
  const child = spawn(tool('pattern_window'), [rect.x, rect.y, rect.w, rect.h].map(String), {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  t.after(() => child.kill());
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  await waitFor(() => out.includes('ready'), { what: 'the pattern window' });
  await waitFor(() => windowsOf('pattern_window').some((w) => w.mapped), { what: 'the pattern window mapped' });
}

test('an instant fullscreen capture is on the clipboard, pixel for pixel what the screen showed', async (t) => {
  const program = await programFor(t);
  await waitForBindings(program);
  const rect = { x: 200, y: 160, w: 720, h: 520 };
  await patternWindow(t, rect);
  const truth = grabArea(rect);
  // Text on the clipboard first: the image read afterwards is the capture's.
  const text = path.join(program.dataHome, 'clip.txt');
  fs.writeFileSync(text, 'not an image');
  const xclip = await offerClipboard(text);
  t.after(() => xclip.kill());
  const before = program.log().length;
  pressKeys('ctrl+F3');
  const png = await waitFor(() => clipboardPng(), { what: 'an image on the clipboard' });
  assert.ok(isPng(png));
  const shot = decodePng(png);
  const { width, height } = screenSize();
  assert.deepEqual([shot.width, shot.height], [width, height]);
  let differ = 0;
  for (let y = 0; y < rect.h; y++)
    for (let x = 0; x < rect.w; x++) {
      const s = ((rect.y + y) * width + rect.x + x) * 4;
      const g = (y * rect.w + x) * 4;
      for (let c = 0; c < 3; c++) if (shot.pixels[s + c] !== truth.pixels[g + c]) differ++;
    }
  assert.equal(differ, 0, 'channels that differ from an independent grab of the window');
  // The panel's own copy of the same image follows; it changes nothing.
  await program.waitForLog('[native/mac] captured');
  assert.doesNotMatch(program.log().slice(before), /clipboard copy failed|\[capture\] clipboard:/);
  await waitFor(() => clipboardPng()?.equals(png), { what: 'the same PNG still on the clipboard' });
});
