// Real programs for the scroll capture to scroll, each showing known content
// whose ground truth the test gets without the program under test: a GTK 3
// scrolled view and a WebKitGTK web view of known pictures (tests/tools), and
// xterm with numbered lines (its ground truth is grabbed from the X server
// while xterm's own keys scroll it). Every target is its own process with its
// own HOME and XDG folders; stop() ends it and removes what it wrote.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { makeTempDir, waitFor, tool } from './program.mjs';
import { readPpm } from './images.mjs';
import { windowsOf } from './x11.mjs';

/** An environment whose HOME and XDG folders lie in a fresh temporary
 *  folder (removed with it): what a target writes for itself (WebKit's
 *  caches, a shell's history) stays out of the real HOME. */
function privateEnv() {
  const home = makeTempDir('orvanta-target-home-');
  const env = { ...process.env, HOME: home };
  for (const [name, sub] of [['XDG_CACHE_HOME', '.cache'], ['XDG_CONFIG_HOME', '.config'], ['XDG_DATA_HOME', '.local/share'], ['XDG_STATE_HOME', '.local/state']]) {
    env[name] = path.join(home, sub);
    fs.mkdirSync(env[name], { recursive: true });
  }
  return { env, remove: () => fs.rmSync(home, { recursive: true, force: true }) };
}

function startTool(name, args) {
  const own = privateEnv();
  const child = spawn(tool(name), args.map(String), { stdio: ['ignore', 'pipe', 'inherit'], env: own.env });
  child.lines = '';
  child.stdout.on('data', (d) => (child.lines += d));
  child.once('exit', own.remove);
  return child;
}

function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    child.once('exit', resolve);
    child.kill('SIGTERM');
    setTimeout(() => child.kill('SIGKILL'), 3000).unref();
  });
}

async function readyOrigin(child, what) {
  const line = await waitFor(() => child.lines.match(/^ready (-?\d+) (-?\d+)$/m), { timeout: 30000, what });
  return { x: Number(line[1]), y: Number(line[2]) };
}

function dump(name, args) {
  const folder = makeTempDir('orvanta-truth-');
  const file = path.join(folder, 'truth.ppm');
  execFileSync(tool(name), [...args.map(String), file]);
  const image = readPpm(file);
  fs.rmSync(folder, { recursive: true, force: true });
  return image;
}

/** A picture row getter: `row(y)` answers [image, row] for a truth row. */
const plain = (image) => (y) => [image, y];

/**
 * The GTK 3 scrolled view of a known picture. `origin` is where the picture's
 * top-left corner is on the screen at scroll 0; `truth(y)` gives its row y.
 * `pause` ({ offset, ms }): the program hangs for `ms` once, after drawing
 * the first click that takes it past `offset` (it prints "paused" then).
 */
export async function gtkTarget({ x = 200, y = 120, width = 640, view = 700, page = 7000, pause = null } = {}) {
  const image = dump('gtk_scroll_view', [0, 0, width, 1, page, '--dump']);
  const child = startTool('gtk_scroll_view', [x, y, width, view, page, ...(pause ? ['--pause', pause.offset, pause.ms] : [])]);
  const origin = await readyOrigin(child, 'the GTK view');
  return { origin, width, view, page, truth: plain(image), offsets: () => child.lines, stop: () => stopChild(child) };
}

/** Row y of a web target's page from its top: the header's rows (as at the
 *  top of the page), then the picture's. */
function webPageTruth(width, page, header) {
  const picture = dump('web_scroll_view', [width, page, 0, '--dump']);
  const headerImage = header ? dump('web_scroll_view', [width, header, 1, '--dump']) : null;
  return (row) => (row < header ? [headerImage, row] : [picture, row - header]);
}

/**
 * The WebKitGTK web view of a known page: the picture below an optional
 * `position: fixed` header of `header` rows, with an optional spinner fixed
 * at `spinner` (view coordinates), in one of the layouts of `mode` (plain,
 * shrink, hover, sidebar, inner: tests/tools/web_scroll_view.cpp; `sidebar`:
 * the sidebar's height when it is shorter than the view). `origin`
 * is the view's top-left corner; `truth(y)` gives row y of what the whole
 * page shows from its top: the header's rows (as at the top of the page),
 * then the picture's. `fixed` lists the columns that do not scroll (the
 * sidebar; the inner element's scroll bar and the page beside it) with what
 * they show at the start, grabbed from the screen (view rows).
 */
export async function webTarget({ x = 200, y = 120, width = 640, view = 700, page = 7000, header = 0, spinner = null, smooth = true, mode = 'plain', sidebar = 0 } = {}) {
  const truth = webPageTruth(width, page, header);
  const folder = makeTempDir('orvanta-web-');
  const args = [x, y, width, view, page, folder, '--smooth', smooth ? 'on' : 'off', '--mode', mode];
  if (header) args.push('--header', header);
  if (spinner) args.push('--spinner', spinner.x, spinner.y);
  if (sidebar) args.push('--sidebar', sidebar);
  const child = startTool('web_scroll_view', args);
  const stop = async () => {
    await stopChild(child);
    fs.rmSync(folder, { recursive: true, force: true });
  };
  const origin = await readyOrigin(child, 'the web view').catch(async (error) => {
    await stop();
    throw error;
  });
  // The sidebar is 120 px wide; the inner element ends 40 px short of the
  // page's width, its last 14 px its scroll bar.
  const columns = { sidebar: [[0, 120]], inner: [[width - 54, width]] }[mode] ?? [];
  const fixed = columns.map(([x0, x1]) => ({ x0, x1, image: grabArea({ x: origin.x + x0, y: origin.y, w: x1 - x0, h: view }) }));
  return {
    origin,
    width,
    view,
    page: page + header,
    header,
    fixed,
    truth,
    offsets: () => child.lines,
    stop,
  };
}

/** The page files of a web view target, for other browsers to open
 *  (`folder`/page.html); answers the same ground truth as `webTarget`. */
export function webPageFiles(folder, { width = 640, view = 700, page = 7000, header = 0, mode = 'plain' } = {}) {
  const args = [0, 0, width, view, page, folder, '--mode', mode, '--write-only'];
  if (header) args.push('--header', header);
  execFileSync(tool('web_scroll_view'), args.map(String));
  return { page: page + header, header, truth: webPageTruth(width, page, header) };
}

/** The id of the first mapped window of the instance name, once there is one
 *  (the lookup skips windows that go away while it walks the tree). */
function windowOf(instance) {
  return waitFor(() => windowsOf(instance).find((w) => w.mapped)?.id, { what: `a window of ${instance}` });
}

function geometry(id) {
  const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
  const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') };
}

/** What the screen shows in a rectangle, read by the tests' own grab tool. */
export function grabArea({ x, y, w, h }) {
  const folder = makeTempDir('orvanta-grab-');
  const file = path.join(folder, 'grab.ppm');
  execFileSync(tool('grab_area'), [x, y, w, h, file].map(String));
  const image = readPpm(file);
  fs.rmSync(folder, { recursive: true, force: true });
  return image;
}

// What xterm prints: numbered lines of words that differ from line to line
// ("words"), or the numbers alone (a narrow column at the left, lines that
// look alike: "numbers").
const XTERM_TEXT = {
  words: `awk 'BEGIN { for (i = 1; i <= LINES_; i++) { s = sprintf("%04d", i); n = 3 + (i * 7) % 9;
  for (j = 1; j <= n; j++) s = s sprintf(" w%x", (i * 7919 + j * 104729) % 65536); print s } }'`,
  numbers: 'seq 1 LINES_',
};
const xtermScript = (text, lines) => `${XTERM_TEXT[text].replace('LINES_', String(lines))}
printf '\\033[?25l'
exec sleep 100000`;

/**
 * xterm showing `lines` numbered lines, scrolled to its first line. Its
 * ground truth is built from grabs of its text area while xterm's own keys
 * (F9: to the top, F10: one screen on) scroll it, so `truth(y)` gives row y
 * of the whole text, from the first line.
 */
export async function xtermTarget({ x = 200, y = 120, cols = 90, rows = 40, lines = 400, text: printed = 'words' } = {}) {
  const border = 2;
  const own = privateEnv();
  const child = spawn(
    'xterm',
    [
      '-geometry', `${cols}x${rows}+${x}+${y}`, '-fa', 'DejaVu Sans Mono', '-fs', '11', '-b', String(border),
      '-sl', '5000', '-class', 'OrvantaXterm', '-name', 'orvanta_xterm', '+sb',
      '-xrm', `*VT100.translations: #override <Key>F9: scroll-back(100000,line)\\n<Key>F10: scroll-forw(${rows},line)`,
      '-e', 'sh', '-c', xtermScript(printed, lines),
    ],
    { stdio: 'ignore', env: own.env },
  );
  child.once('exit', own.remove);
  const stop = () => stopChild(child);
  // An xterm left running keeps the test file from ever ending.
  const id = await windowOf('orvanta_xterm').catch(async (error) => {
    await stop();
    throw error;
  });
  // Where the window manager has put it: framed (its frame extents are set)
  // and at rest.
  let previous = null;
  const g = await waitFor(() => {
    const framed = /=\s*\d/.test(execFileSync('xprop', ['-id', id, '_NET_FRAME_EXTENTS'], { encoding: 'utf8' }));
    const now = geometry(id);
    const rest = framed && previous && JSON.stringify(now) === JSON.stringify(previous);
    previous = now;
    return rest && now.height > 100 ? now : null;
  }, { interval: 200, what: 'the xterm window in its place' });
  const cell = (g.height - 2 * border) / rows;
  if (!Number.isInteger(cell)) throw new Error(`xterm rows are not whole pixels: ${g.height}`);
  const text = { x: g.x + border, y: g.y + border, w: g.width - 2 * border, h: rows * cell };
  const key = (k) => {
    execFileSync('xdotool', ['windowactivate', '--sync', id]);
    execFileSync('xdotool', ['key', '--clearmodifiers', k]);
  };
  // The buffer holds the lines and the cursor's empty line below them.
  const total = lines + 1;
  const same = (a, b) => a && b && Buffer.compare(Buffer.from(a.pixels), Buffer.from(b.pixels)) === 0;
  // A grab once xterm has drawn: unlike `before` (the screen before the key)
  // and the same twice in a row.
  const settledGrab = (before) => {
    let last = null;
    return waitFor(() => {
      const now = grabArea(text);
      const done = same(now, last) && !same(now, before);
      last = now;
      return done ? now : null;
    }, { interval: 150, what: 'xterm to draw' });
  };
  // First its last screen, the end of the printed lines; then from the top.
  const blank = (image) => image.pixels.every((v, i) => i % 4 === 3 || v === image.pixels[i % 4]);
  let end = null;
  await waitFor(() => {
    const now = grabArea(text);
    const done = same(now, end) && !blank(now);
    end = now;
    return done;
  }, { interval: 150, what: 'xterm to print its lines' });
  const pages = [];
  key('F9');
  for (let top = 0; ; top += rows) {
    const shown = Math.min(top, total - rows);
    pages.push({ top: shown, image: await settledGrab(pages.at(-1)?.image ?? end) });
    if (shown + rows >= total) break;
    key('F10');
  }
  key('F9');
  await waitFor(() => same(grabArea(text), pages[0].image), { what: 'xterm back at its first line' });
  const truth = (row) => {
    const line = Math.floor(row / cell);
    const page = pages.findLast((p) => p.top <= line);
    return [page.image, row - page.top * cell];
  };
  return { origin: { x: text.x, y: text.y }, width: text.w, view: text.h, page: total * cell, cell, truth, stop };
}
