// What the X screen really shows of the panel, grabbed from the root window
// (not a page's own rendering): tooltips drawn in the page that take no
// clicks, no hover left on the collapsed strip, and the tab strip's marks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeTempDir, programFor, waitFor } from './lib/program.mjs';
import {
  focusPanel,
  glide,
  moveTo,
  pointerClick,
  screenPoint,
  seedRecord,
  texts,
  transitionsSettled,
  waitForElements,
  waitForRecord,
} from './lib/panel.mjs';
import { screenPixels } from './lib/screen.mjs';
import { findWindow, run } from './lib/x11.mjs';

let program;

/** A program of the test's own with three notes, the third one current. */
async function start(t) {
  const dataHome = makeTempDir('orvanta-drawing-');
  seedRecord(dataHome, {
    scratchpadTabs: [
      { id: 'a', name: 'Note', content: '' },
      { id: 'b', name: 'Note 2', content: '' },
      { id: 'c', name: 'Note 3', content: 'x' },
    ],
    activeScratchpadTabId: 'c',
  });
  program = await programFor(t, { dataHome });
  await waitForElements(program, '[data-testid=note-tab]', 3);
  await focusPanel(program);
}

/** Override-redirect windows on screen (tooltips, menus), as "WxH+X+Y". */
function popups() {
  const tree = run('xwininfo', ['-root', '-children']);
  const ids = [...tree.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((m) => m[1]);
  return ids.filter((id) => {
    try {
      const info = run('xwininfo', ['-id', id]);
      return /Override Redirect State: yes/.test(info) && /Map State: IsViewable/.test(info) && !/Width: 1\n/.test(info);
    } catch {
      return false; // gone meanwhile
    }
  });
}

test('tooltips are drawn in the page and take no click: "Reset" under the Settings tooltip works', async (t) => {
  await start(t);
  await pointerClick(program, '[data-testid=settings-button]');
  await waitForElements(program, '.settings-menu', 1);
  await pointerClick(program, '[title=Larger]');
  await waitFor(async () => (await texts(program, '.text-size__value'))[0] === '16px', { what: '16px' });

  // Back over the gear until its tooltip shows, then straight down to "Reset".
  const gear = await screenPoint(program, '[data-testid=settings-button]');
  await glide(await screenPoint(program, '[title=Larger]'), gear);
  await waitFor(async () => (await texts(program, '[role=tooltip]')).join('|') === 'Settings', { what: 'the Settings tooltip' });
  assert.deepEqual(popups(), [], 'no tooltip window of its own');
  const reset = await screenPoint(program, '[title="Reset to default (15px)"]');
  await glide(gear, reset, 6);
  run('xdotool', ['click', '1']);
  await waitFor(async () => (await texts(program, '.text-size__value'))[0] === '15px', { what: 'the size reset to 15px' });
  await waitForRecord(program, (r) => r.fontSize === 15, 'fontSize 15');
  await pointerClick(program, '[data-testid=settings-button]');
  await waitForElements(program, '.settings-menu', 0);
});

test('a strip collapsed from under a resting pointer is not drawn as hovered', async (t) => {
  await start(t);
  await moveTo(await screenPoint(program, '.panel-title'));
  await waitFor(() => program.session.execute("return document.querySelector('.panel-title').matches(':hover')"), {
    what: 'the pointer resting on the title',
  });
  run('xdotool', ['key', '--clearmodifiers', 'shift+Escape']);
  await waitForElements(program, '[data-testid=collapsed-bar]', 1);
  const strip = await waitFor(() => {
    const w = findWindow('Orvanta');
    return w?.mapped && w.width === 20 ? w : null;
  }, { what: 'the strip' });
  await transitionsSettled(program);
  assert.equal(await program.session.execute(`return document.querySelector('.collapsed-bar').matches(':hover')`), false);
  // The strip's plain title-bar colour, without the accent glow of a hover.
  const shot = await screenPixels(program, { x: strip.x, y: strip.y + 100, w: strip.width, h: 20 });
  const [r, g, b] = shot.at(10, 10);
  assert.ok(g - Math.max(r, b) < 8, `no green glow in the strip (${r},${g},${b})`);
});

test('the tab strip: the current tab\'s accent line is drawn and nothing crosses the tabs', async (t) => {
  await start(t);
  run('xdotool', ['mousemove', '100', '500']);
  await transitionsSettled(program);
  const accent = [0x39, 0xff, 0x14].join(',');
  const border = [0x2a, 0x2a, 0x35].join(',');
  // The lowest rows of the current tab as the screen shows them, once the
  // page has drawn its frame there.
  let lower = [];
  try {
    await waitFor(
      async () => {
        const [left, top, width, height] = await program.session.execute(
          `const r = document.querySelector('[data-testid=note-tab][data-current=true]').getBoundingClientRect();
           return [r.left, r.top, r.width, r.height];`,
        );
        const w = findWindow('Orvanta');
        const shot = await screenPixels(program, { x: w.x + Math.ceil(left), y: w.y + Math.round(top), w: Math.floor(width), h: Math.round(height) });
        const column = [...Array(shot.height).keys()].map((y) => shot.at(Math.floor(shot.width / 2), y).join(','));
        lower = column.slice(-6);
        return lower.slice(-3).includes(accent);
      },
      { what: 'the accent line along the current tab\'s bottom' },
    );
  } catch (error) {
    error.message += `: ${lower.join(' | ')}`;
    throw error;
  }
  assert.ok(!lower.includes(border), `no scroll bar drawn across the tabs' lower edge: ${lower.join(' | ')}`);
});
