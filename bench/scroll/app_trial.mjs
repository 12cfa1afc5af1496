// A trial as a user would make it, not part of CI: Debian's packaged desktop
// programs with their default settings (mousepad, featherpad, xterm, evince,
// zathura, gedit, gnome-text-editor), each showing a document of numbered
// lines, scroll-captured with the real program (hotkey, real drag) and each
// result compared row by row with ground truth.
//
// Ground truth is the same program's own picture of the whole document: the
// same file opened in a window of the same width but tall enough to show it
// whole, on a tall screen of a second X session (scripts/xsession.sh
// --screen), and grabbed. Before it is used it is checked against what the
// program shows in its normal-height window, at the top, after some wheel
// clicks and at the bottom: each of those grabs (the region's columns) must
// be rows of the tall picture. Where they are not (evince and zathura fit
// the page's width a pixel differently in a window that holds the whole
// document), the truth is made from the normal window itself instead: grabs
// of its view 5 wheel clicks apart, each laid where its rows equal the grab
// before's exactly, and the case says so.
//
// Needs, installed for the trial only (not by scripts/install-deps.sh):
//   apt-get install --no-install-recommends mousepad featherpad evince \
//     zathura zathura-pdf-poppler gedit gnome-text-editor
// (xterm is there already). The PDF is written by the trial itself (plain
// PDF, the standard Courier font), so no tool makes it.
//
//   ORVANTA_BIN=/path/to/orvanta scripts/xsession.sh -- node bench/scroll/app_trial.mjs
// TRIAL_CASES (default: all below), TRIAL_HEIGHTS (default "300 700"),
// TRIAL_RUNS (default 2), TRIAL_OUT (a folder: each failing case's result,
// log and both truths are written there).
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { makeTempDir, sleep, startProgram, waitFor } from '../../tests/e2e/lib/program.mjs';
import { waitForBindings } from '../../tests/e2e/lib/bindings.mjs';
import { grabArea } from '../../tests/e2e/lib/targets.mjs';
import { compareWithTruth, scrollCaptureAsUser } from '../../tests/e2e/lib/scroll_user.mjs';
import { clientWindows, useXSession } from '../../tests/e2e/lib/x11.mjs';
import { stopProcessGroup } from './process_group.mjs';

const list = (name, fallback) => (process.env[name] ?? fallback).split(/\s+/).filter(Boolean);
const HEIGHTS = list('TRIAL_HEIGHTS', '300 700').map(Number);
const RUNS = Number(process.env.TRIAL_RUNS ?? 2);
const OUT = process.env.TRIAL_OUT;
// The tall X screen's height (Xvfb takes up to 32767).
const TALL = 16000;
// Documents and the homes of programs that run as "nobody": out of the X
// session's own temporary folder, which only its owner can reach.
const SHARED = fs.mkdtempSync(path.join(process.env.TRIAL_SHARED ?? '/var/tmp', 'orvanta-trial-'));
fs.chmodSync(SHARED, 0o755);
process.on('exit', () => fs.rmSync(SHARED, { recursive: true, force: true }));
const xdo = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' });

// Numbered lines of words that differ from line to line, all shorter than
// the window is wide (no line wraps).
function textLines(count) {
  const lines = [];
  for (let i = 1; i <= count; i++) {
    let s = String(i).padStart(4, '0');
    for (let j = 1; j <= 3 + ((i * 7) % 9); j++) s += ` w${((i * 7919 + j * 104729) % 65536).toString(16)}`;
    lines.push(s);
  }
  return lines;
}

// A plain PDF of `pages` A4 pages, `perPage` numbered lines each, in the
// standard Courier font (the viewer's substitute for it).
function writePdf(file, pages, perPage) {
  const lines = textLines(pages * perPage);
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', null, '<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>'];
  const kids = [];
  for (let p = 0; p < pages; p++) {
    const text = lines.slice(p * perPage, (p + 1) * perPage).map((l) => `(${l}) Tj T*`).join('\n');
    const stream = `BT /F1 11 Tf 14 TL 56 790 Td\n${text}\nET`;
    objects.push(`<< /Length ${Buffer.byteLength(stream)} >>\nstream\n${stream}\nendstream`);
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents ${objects.length} 0 R >>`);
    kids.push(`${objects.length} 0 R`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${pages} >>`;
  let body = '%PDF-1.4\n';
  const offsets = objects.map((object, i) => {
    const at = Buffer.byteLength(body);
    body += `${i + 1} 0 obj\n${object}\nendobj\n`;
    return at;
  });
  const xref = Buffer.byteLength(body);
  body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('')}`;
  body += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  fs.writeFileSync(file, body);
}

const xtermScript = (command) => `${command}\nprintf '\\033[?25l'\nexec sleep 100000`;
const editor = (program) => ({ width: 900, height: 1000, tall: 9000, file: 'lines.txt', make: (f) => fs.writeFileSync(f, `${textLines(400).join('\n')}\n`), args: (f) => [program, f], inset: [20, 40] });
const viewer = (program, keys) => ({ wait: 4000, width: 900, height: 1000, tall: 9000, file: 'pages.pdf', make: (f) => writePdf(f, 4, 50), args: (f) => [program, f], keys, inset: [20, 40] });
const terminal = (command, lines) => ({
  width: null,
  height: null,
  file: null,
  // xterm's own size is in character cells; its defaults (the built-in
  // "fixed" font, no scroll bar, 1024 saved lines) stay.
  args: (_f, tall) => ['xterm', '-geometry', `80x${tall ? lines + 3 : 60}`, '-e', 'sh', '-c', xtermScript(command)],
  inset: [2, 2],
});

// Each case: how its program starts, the window's size (width fixed in both
// sessions), the keys a user presses first (zathura and evince pick their zoom
// from the window's height: a key fixes it to the width), the region's
// column insets from the window's left and right.
const CASES = {
  mousepad: editor('mousepad'),
  // As root it shows a warning bar over the text.
  featherpad: { ...editor('featherpad'), nobody: true },
  'xterm-words': terminal(`awk 'BEGIN { for (i = 1; i <= 900; i++) { s = sprintf("%04d", i); n = 3 + (i * 7) % 9; for (j = 1; j <= n; j++) s = s sprintf(" w%x", (i * 7919 + j * 104729) % 65536); print s } }'`, 900),
  'xterm-numbers': terminal('seq 1 900', 900),
  // Fit width ("w"): its automatic zoom gives 99.6 % in the normal window
  // and 100 % in the tall one.
  evince: viewer('evince', ['w']),
  zathura: viewer('zathura', ['s']),
  gedit: editor('gedit'),
  'gnome-text-editor': editor('gnome-text-editor'),
};
const NAMES = list('TRIAL_CASES', Object.keys(CASES).join(' '));

// HOME and XDG folders of its own for one start of a program; for one that
// runs as "nobody", in a folder that user can reach.
function privateEnv(nobody) {
  const home = nobody ? fs.mkdtempSync(path.join(SHARED, 'home-')) : makeTempDir('orvanta-trial-home-');
  const env = { ...process.env, HOME: home };
  for (const [name, sub] of [['XDG_CACHE_HOME', '.cache'], ['XDG_CONFIG_HOME', '.config'], ['XDG_DATA_HOME', '.local/share'], ['XDG_STATE_HOME', '.local/state'], ...(nobody ? [['XDG_RUNTIME_DIR', 'runtime'], ['TMPDIR', 'tmp']] : [])]) {
    env[name] = path.join(home, sub);
    fs.mkdirSync(env[name], { recursive: true, mode: 0o700 });
  }
  if (nobody) execFileSync('chown', ['-R', 'nobody', home]);
  return { env, home };
}

function geometry(id) {
  const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
  const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), w: num('Width'), h: num('Height') };
}

const same = (a, b) => a && b && a.width === b.width && a.height === b.height && Buffer.compare(Buffer.from(a.pixels), Buffer.from(b.pixels)) === 0;

// A grab of `area` once it stays the same for 0.6 s (rows from `from` on:
// the caret blinks on the first line).
async function settled(area, from = 0) {
  let last = null;
  let stable = 0;
  return waitFor(() => {
    const now = grabArea({ ...area, y: area.y + from, h: area.h - from });
    stable = same(now, last) ? stable + 1 : 0;
    last = now;
    return stable >= 2 ? grabArea(area) : null;
  }, { timeout: 60000, interval: 300, what: 'the window to stop changing' });
}

// Starts the case's program and answers its window, sized and placed, and
// what stops it.
async function open(name, spec, file, tall) {
  const own = privateEnv(spec.nobody);
  const before = new Set(clientWindows().map((w) => w.id));
  const command = spec.args(file, tall);
  const child = spec.nobody
    ? spawn('runuser', ['-u', 'nobody', '--', 'env', ...Object.entries(own.env).filter(([k]) => /^(HOME|XDG_|DISPLAY|TMPDIR)/.test(k)).map(([k, v]) => `${k}=${v}`), ...command], { stdio: 'ignore', detached: true })
    : spawn(command[0], command.slice(1), { env: own.env, stdio: 'ignore', detached: true });
  const stop = async () => {
    await stopProcessGroup(child);
    fs.rmSync(own.home, { recursive: true, force: true });
  };
  try {
    const win = await waitFor(() => clientWindows().find((w) => w.mapped && !before.has(w.id) && w.width > 200 && w.instance !== 'orvanta'), { timeout: 60000, what: `a window of ${name}` });
    if (spec.width) {
      xdo('windowsize', '--sync', win.id, spec.width, tall ? spec.tall : spec.height);
    }
    xdo('windowmove', '--sync', win.id, 60, 40);
    let previous = null;
    const g = await waitFor(() => {
      const now = geometry(win.id);
      const rest = previous && JSON.stringify(now) === JSON.stringify(previous);
      previous = now;
      return rest ? now : null;
    }, { interval: 300, what: `the ${name} window at rest` });
    xdo('windowactivate', '--sync', win.id);
    await sleep(1500);
    for (const key of spec.keys ?? []) xdo('key', key), await sleep(500);
    // A terminal shows the end of its output: the user goes to its top.
    if (!tall) wheel({ x: g.x + Math.floor(g.w / 2), y: g.y + Math.floor(g.h / 2) }, 4, 400);
    await sleep(spec.wait ?? 0);
    return { id: win.id, area: { x: g.x, y: g.y, w: g.w, h: g.h }, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

const key = (image, row, x0, x1) => Buffer.from(image.pixels.subarray((row * image.width + x0) * 4, (row * image.width + x1) * 4)).toString('latin1');

// Where rows [y0, y1) of `shot` (columns x0..x1) are in the tall picture: the
// offset that makes every one of them equal, or null.
function findIn(tall, shot, y0, y1, x0, x1) {
  const rows = new Map();
  for (let r = 0; r < tall.height; r++) {
    const k = key(tall, r, x0, x1);
    if (!rows.has(k)) rows.set(k, []);
    rows.get(k).push(r);
  }
  let probe = y0;
  for (let y = y0; y < y1; y++) if ((rows.get(key(shot, y, x0, x1)) ?? []).length === 1) { probe = y; break; }
  for (const r of rows.get(key(shot, probe, x0, x1)) ?? []) {
    const s = r - probe;
    let ok = true;
    for (let y = y0; y < y1 && ok; y++) ok = y + s >= 0 && y + s < tall.height && key(shot, y, x0, x1) === key(tall, y + s, x0, x1);
    if (ok) return s;
  }
  return null;
}

// Where the normal window's picture at the top of the document lies in the
// tall one (columns x0..x1): the offset most rows that occur once vote for,
// and the longest run of rows equal at that offset (the view).
function align(shot, tall, x0, x1, y0, y1) {
  const rows = new Map();
  for (let r = 0; r < tall.height; r++) {
    const k = key(tall, r, x0, x1);
    rows.set(k, rows.has(k) ? -1 : r);
  }
  const votes = new Map();
  for (let y = y0; y < y1; y++) {
    const r = rows.get(key(shot, y, x0, x1));
    if (r !== undefined && r >= 0) votes.set(r - y, (votes.get(r - y) ?? 0) + 1);
  }
  const d = [...votes.entries()].sort((p, q) => q[1] - p[1])[0]?.[0] ?? 0;
  let best = [0, 0];
  let start = y0;
  for (let y = y0; y <= y1; y++) {
    if (y < y1 && y + d >= 0 && y + d < tall.height && key(shot, y, x0, x1) === key(tall, y + d, x0, x1)) continue;
    if (y - start > best[1] - best[0]) best = [start, y];
    start = y + 1;
  }
  return { d, v0: best[0], v1: best[1] };
}

// A truth from the normal window itself, where the tall one differs: grabs
// of the view 5 clicks apart from the top to the bottom, each laid where
// its rows equal the grab before's exactly (every line differs from the
// others, so one place fits).
async function scrolledTruth(area, middle, first, c0, c1, x0, x1) {
  const view = c1 - c0;
  const keys = (shot) => Array.from({ length: shot.height }, (_, y) => createHash('md5').update(key(shot, y, x0, x1), 'latin1').digest('hex'));
  const pieces = [{ shot: first, at: 0 }];
  let last = keys(first);
  let at = 0;
  for (;;) {
    wheel(middle, 5, 5);
    const shot = await settled(area, 0);
    const now = keys(shot);
    let found = null;
    for (let s = 0; s < view - 40 && found === null; s++) {
      let ok = true;
      for (let y = c0; y < c1 - s && ok; y++) ok = now[y] === last[y + s];
      if (ok) found = s;
    }
    if (found === null) throw new Error(`a grab ${at} rows down could not be placed`);
    if (found === 0) break;
    at += found;
    pieces.push({ shot, at });
    last = now;
  }
  const width = area.w;
  const height = c0 + at + view;
  const pixels = new Uint8Array(width * height * 4);
  pixels.set(first.pixels.subarray(0, c0 * width * 4));
  let piece = 0;
  for (let p = 0; p < at + view; p++) {
    while (piece + 1 < pieces.length && pieces[piece + 1].at <= p) ++piece;
    const row = c0 + p - pieces[piece].at;
    pixels.set(pieces[piece].shot.pixels.subarray(row * width * 4, (row + 1) * width * 4), (c0 + p) * width * 4);
  }
  return { image: { width, height, pixels }, bottom: at, steps: pieces.length };
}

function wheel(at, button, clicks) {
  xdo('mousemove', at.x, at.y);
  xdo('click', '--repeat', clicks, '--delay', clicks > 20 ? 10 : 40, button);
}

const save = (stem, what, data) => {
  if (!OUT) return;
  fs.mkdirSync(OUT, { recursive: true });
  fs.writeFileSync(path.join(OUT, `${stem}.${what}`), data);
};
const ppm = (image) => {
  const rgb = Buffer.alloc(image.width * image.height * 3);
  for (let i = 0; i < image.width * image.height; i++) for (let k = 0; k < 3; k++) rgb[i * 3 + k] = image.pixels[i * 4 + k];
  return Buffer.concat([Buffer.from(`P6\n${image.width} ${image.height}\n255\n`), rgb]);
};

// Ground truth: every case's tall picture, made in a tall X session.
const folder = fs.mkdtempSync(path.join(SHARED, 'docs-'));
fs.chmodSync(folder, 0o755);
const truths = {};
const back = await useXSession(`1400x${TALL}x24`);
try {
  for (const name of NAMES) {
    const spec = CASES[name];
    const file = spec.file && path.join(folder, spec.file);
    if (file && !fs.existsSync(file)) spec.make(file);
    try {
      const win = await open(name, spec, file, true);
      try {
        truths[name] = await settled(win.area, 200);
        save(`${name}-truth`, 'ppm', ppm(truths[name]));
      } finally {
        await win.stop();
      }
    } catch (error) {
      truths[name] = { error: error.message.split('\n')[0] };
    }
  }
} finally {
  await back();
}

const program = await startProgram();
await waitForBindings(program);
try {
  for (const name of NAMES) {
    const spec = CASES[name];
    const tall = truths[name];
    if (tall.error) {
      console.log(`${name.padEnd(18)} no ground truth: ${tall.error}`);
      continue;
    }
    const file = spec.file && path.join(folder, spec.file);
    let win;
    try {
      win = await open(name, spec, file, false);
    } catch (error) {
      console.log(`${name.padEnd(18)} ERROR ${error.message.split('\n')[0]}`);
      continue;
    }
    try {
      const { area } = win;
      const topShot = await settled(area, 200);
      save(`${name}-top`, 'ppm', ppm(topShot));
      if (topShot.width !== tall.width) throw new Error(`the windows differ in width: ${topShot.width}, tall ${tall.width}`);
      // The rows the normal window shows as the tall one does: the view at
      // the top of the document.
      const [l, r] = spec.inset;
      const x0 = l, x1 = area.w - r;
      // The view: the rows that some wheel clicks change.
      const middle = { x: area.x + area.w - r - 4, y: area.y + Math.floor(area.h / 2) };
      wheel(middle, 5, 3);
      const moved = await settled(area, 0);
      let c0 = 0, c1 = area.h;
      while (c0 < area.h && key(moved, c0, x0, x1) === key(topShot, c0, x0, x1)) ++c0;
      while (c1 > c0 && key(moved, c1 - 1, x0, x1) === key(topShot, c1 - 1, x0, x1)) --c1;
      let truth = tall;
      let { d, v0, v1 } = align(topShot, tall, x0, x1, c0, c1);
      const at = (shot) => {
        const s = findIn(truth, shot, v0, v1, x0, x1);
        return s === null ? null : s - d;
      };
      // The truth checked: after some wheel clicks and at the bottom.
      const checks = [];
      checks.push(`3 clicks: ${at(moved) ?? 'NOT IN THE TRUTH'}`);
      for (const clicks of [7]) {
        wheel(middle, 5, clicks);
        const shot = await settled(area, 0);
        checks.push(`${clicks} clicks: ${at(shot) ?? 'NOT IN THE TRUTH'}`);
      }
      wheel(middle, 5, 400);
      const bottomShot = await settled(area, 0);
      let bottom = at(bottomShot);
      checks.push(`bottom: ${bottom ?? 'NOT IN THE TRUTH'}`);
      wheel(middle, 4, 400);
      const again = await settled(area, 200);
      const atTop = at(again);
      checks.push(`top again: ${atTop ?? 'NOT IN THE TRUTH'}`);
      let truthOk = bottom !== null && atTop === 0 && checks.every((c) => !c.includes('NOT'));
      console.log(`${name.padEnd(18)} view rows ${v0}-${v1} of ${area.h} (tall picture's rows ${v0 + d}-${v1 + d}); truth check: ${checks.join(', ')}${truthOk ? '' : ' — TALL PICTURE NOT USABLE'}`);
      if (!truthOk) {
        save(`${name}-bottom`, 'ppm', ppm(bottomShot));
        save(`${name}-top-again`, 'ppm', ppm(again));
        // The truth the window itself shows when scrolled instead.
        try {
          const scrolled = await scrolledTruth(area, middle, again, c0, c1, x0, x1);
          truth = scrolled.image;
          ({ d, v0, v1 } = { d: 0, v0: c0, v1: c1 });
          bottom = scrolled.bottom;
          truthOk = true;
          save(`${name}-scrolled-truth`, 'ppm', ppm(truth));
          console.log(`${name.padEnd(18)} truth from ${scrolled.steps} scrolled grabs of rows ${c0}-${c1}: ${bottom} rows below the first`);
        } catch (error) {
          console.log(`${name.padEnd(18)} no scrolled truth either: ${error.message}`);
        }
      }
      for (const height of HEIGHTS) {
        if (v1 - v0 < height + 20) {
          console.log(`${name.padEnd(18)} ${String(height).padStart(4)}  view too short (${v1 - v0} rows)`);
          continue;
        }
        for (let run = 1; run <= RUNS; run++) {
          let note;
          try {
            wheel(middle, 4, 400);
            const start = await settled(area, 200);
            if (at(start) !== 0) throw new Error('the view is not back at the top');
            xdo('mousemove', 5, 5);
            const top = v0 + Math.floor((v1 - v0 - height) / 2);
            const region = { x: area.x + x0, y: area.y + top, w: x1 - x0, h: height };
            const run_ = await scrollCaptureAsUser(program, region);
            const frames = run_.log.match(/loop exit — (\d+) frames/)?.[1];
            const gaps = (run_.log.match(/gap at row/g) ?? []).length;
            const stopped = run_.log.includes('[scroll/mac] bottom reached');
            note = `frames ${frames}; gaps ${gaps}; ${stopped ? 'stopped at the bottom' : 'did not reach "bottom reached"'}; ${run_.seconds.toFixed(1)} s`;
            let exact = false;
            if (truthOk) {
              const target = { origin: { x: area.x, y: area.y }, width: area.w, view: top + height, page: top + height + bottom, truth: (y) => [truth, Math.max(0, Math.min(y + d, truth.height - 1))], fixed: [] };
              const c = compareWithTruth(run_.image, target, region);
              exact = c.bad.length === 0 && c.height === c.wantHeight;
              note = `${exact ? 'row-exact' : 'DIFFERS'}; height ${c.height}/${c.wantHeight}; ${note}`;
              if (!exact) note += `; ${c.bad.slice(0, 2).join('; ') || 'no row differs'}; runs: ${c.segments.slice(0, 8).join(', ')}${c.segments.length > 8 ? ` … (${c.segments.length} runs)` : ''}`;
            } else {
              note = `no truth; height ${run_.image.height}; ${note}`;
            }
            if (!exact) {
              save(`${name}-${height}-${run}`, 'png', run_.png);
              save(`${name}-${height}-${run}`, 'log', run_.log);
            }
          } catch (error) {
            note = `ERROR ${error.message.split('\n')[0]}`;
          }
          console.log(`${name.padEnd(18)} ${String(height).padStart(4)} #${run}  ${note}`);
        }
      }
    } catch (error) {
      console.log(`${name.padEnd(18)} ERROR ${error.message.split('\n')[0]}`);
    } finally {
      await win.stop();
    }
  }
} finally {
  await program.stop();
}
