// Scroll capture on real programs, made as a user makes it (the hotkey and a
// real pointer drag): a GTK 3 scrolled view, a WebKitGTK page (plain, with a
// `position: fixed` header, with a fixed spinner) and xterm. Each decides
// for itself how far a wheel click moves it; every result must be the
// target's content row for row, header once, ending at the true bottom.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram } from './lib/program.mjs';
import { waitForBindings } from './lib/bindings.mjs';
import { gtkTarget, webTarget, xtermTarget } from './lib/targets.mjs';
import { assertRowExact, differingBox, scrollCaptureAsUser } from './lib/scroll_user.mjs';

let program;

before(async () => {
  program = await startProgram();
  await waitForBindings(program);
});
after(async () => {
  await program?.stop();
});

function assertClean(run) {
  assert.match(run.log, /\[scroll\/mac\] bottom reached/, 'stops by itself at the bottom');
  assert.doesNotMatch(run.log, /gap at row/);
  assert.equal(run.notice, null, 'no "could not be joined" line');
  assert.ok(run.focused, 'the editor has the keyboard');
}

async function withTarget(start, body) {
  const target = await start();
  try {
    await body(target);
  } finally {
    await target.stop();
  }
}

for (const height of [300, 700]) {
  test(`GTK 3 scrolled view, region ${height} px high`, () =>
    withTarget(() => gtkTarget({ page: 3000 }), async (t) => {
      const region = { x: t.origin.x + 20, y: t.origin.y + (t.view - height) / 2, w: t.width - 40, h: height };
      const run = await scrollCaptureAsUser(program, region);
      assertClean(run);
      assertRowExact(run.image, t, region);
    }));
}

for (const [what, options, height] of [
  ['plain, smooth scrolling on, region 300 px high', { smooth: true }, 300],
  ['plain, smooth scrolling off, the whole view', { smooth: false }, 700],
]) {
  test(`WebKitGTK page ${what}`, () =>
    withTarget(() => webTarget({ page: 3000, ...options }), async (t) => {
      const region = { x: t.origin.x + 20, y: t.origin.y + (t.view - height) / 2, w: t.width - 40, h: height };
      const run = await scrollCaptureAsUser(program, region);
      assertClean(run);
      assertRowExact(run.image, t, region);
    }));
}

test('WebKitGTK page with a position: fixed header inside the region: the header once at the top', () =>
  withTarget(() => webTarget({ page: 3000, header: 64 }), async (t) => {
    const region = { x: t.origin.x + 20, y: t.origin.y, w: t.width - 40, h: 500 };
    const run = await scrollCaptureAsUser(program, region);
    assertClean(run);
    assertRowExact(run.image, t, region);
  }));

test('WebKitGTK page with a fixed spinner inside the region: never pasted, never keeps it running', () =>
  withTarget(() => webTarget({ page: 3000, spinner: { x: 300, y: 330 } }), async (t) => {
    const region = { x: t.origin.x + 20, y: t.origin.y + 100, w: t.width - 40, h: 500 };
    const run = await scrollCaptureAsUser(program, region);
    assertClean(run);
    const box = differingBox(run.image, t, region);
    assert.equal(box, null, `the result differs from the page in ${JSON.stringify(box)}`);
    assert.equal(run.image.height, t.page - t.view + region.h);
  }));

for (const height of [300, null]) {
  test(`xterm with numbered lines, region ${height ?? 'the whole text'}`, () =>
    withTarget(() => xtermTarget({ lines: 300 }), async (t) => {
      const h = height ?? t.view;
      const region = { x: t.origin.x, y: t.origin.y + Math.floor((t.view - h) / 2), w: t.width, h };
      const run = await scrollCaptureAsUser(program, region);
      assertClean(run);
      assertRowExact(run.image, t, region);
    }));
}
