// Scroll capture on real programs, made as a user makes it (the hotkey and a
// real pointer drag): a GTK 3 scrolled view, a WebKitGTK page (plain, with a
// `position: fixed` header, with a fixed spinner, and the layouts of every
// day: a header that shrinks once scrolled, rows that highlight under the
// pointer, a fixed sidebar, a scroll bar inside the region) and xterm (lines
// of words; short numbers in a narrow column). Each decides for itself how
// far a wheel click moves it; every result must be the target's content row
// for row, header once, fixed columns once, ending at the true bottom.
// One case alone: node --test --test-name-pattern='<part of its name>' …
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram } from './lib/program.mjs';
import { waitForBindings } from './lib/bindings.mjs';
import { gtkTarget, webTarget, xtermTarget } from './lib/targets.mjs';
import { assertMatchesTruth, assertRowExact, differingBox, scrollCaptureAsUser } from './lib/scroll_user.mjs';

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

// The content people scroll every day, at region heights of about 300 and
// 700 px. `region(t, h)`: the region of height h dragged over target t.
const wide = (t, h, top = t.origin.y + Math.floor((t.view - h) / 2)) => ({ x: t.origin.x + 20, y: top, w: t.width - 40, h });
const EVERYDAY = [
  {
    name: 'WebKitGTK page whose header shrinks and changes colour once scrolled past 100 px: the header once, as at the start',
    start: () => webTarget({ page: 3000, view: 760, header: 80, mode: 'shrink' }),
    region: (t, h) => wide(t, h, t.origin.y),
  },
  {
    name: 'WebKitGTK page of rows that highlight under the pointer: no highlight kept, the end once',
    start: () => webTarget({ page: 3000, view: 760, mode: 'hover' }),
    region: wide,
    hover: true,
  },
  {
    name: 'WebKitGTK page with a fixed sidebar: the sidebar once, from the first frame',
    start: () => webTarget({ page: 3000, view: 760, mode: 'sidebar' }),
    region: wide,
  },
  {
    name: 'WebKitGTK page with a fixed sidebar ending above the region\'s bottom (the page scrolling on below it): the sidebar once, no gap',
    start: () => webTarget({ page: 3000, view: 760, mode: 'sidebar', sidebar: 600 }),
    region: wide,
    heights: [700],
  },
  {
    name: 'WebKitGTK element scrolled inside the page, its scroll bar inside the region: the scroll bar once',
    start: () => webTarget({ page: 3000, view: 760, mode: 'inner' }),
    region: wide,
  },
  {
    name: 'GTK 3 program that stops drawing for 1.8 s part-way down (it hangs): runs to the true bottom',
    start: () => gtkTarget({ page: 3000, view: 760, pause: { offset: 1200, ms: 1800 } }),
    region: wide,
    heights: [700],
  },
  {
    name: 'xterm with short numbered lines (the text a narrow column at the left): runs to the true bottom',
    start: () => xtermTarget({ lines: 200, rows: 43, text: 'numbers' }),
    region: (t, h) => ({ x: t.origin.x, y: t.origin.y + Math.floor((t.view - h) / 2), w: t.width, h }),
  },
];

// Only the page of rows that highlight under the pointer may make the steps
// shorter for its hover.
const HOVER_LINE = /\[scroll\/mac\] the rows under the pointer change with it/;
for (const { name, start, region: regionOf, hover = false, heights = [300, 700] } of EVERYDAY) {
  for (const height of heights) {
    test(`${name}, region ${height} px high`, () =>
      withTarget(start, async (t) => {
        const region = regionOf(t, height);
        const run = await scrollCaptureAsUser(program, region);
        assertMatchesTruth(run, t, region, `scroll ${name.split(':')[0]} ${height}`);
        assertClean(run);
        if (!hover) assert.doesNotMatch(run.log, HOVER_LINE, 'no hover on a page without it');
      }));
  }
}
