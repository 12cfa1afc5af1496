// A trial as a user would make it, not part of CI: the pages of the scroll
// target tests (tests/tools/web_scroll_view.cpp, written out as files) opened
// in Firefox ESR and Chromium with their default settings, scroll-captured
// with the real program (hotkey, real drag), each result compared with the
// page's ground truth. Each browser runs with its profile, HOME and XDG
// folders in a temporary folder, removed afterwards.
//   scripts/xsession.sh -- node bench/scroll/browser_trial.mjs
// TRIAL_BROWSERS (default "firefox-esr chromium"), TRIAL_MODES (default
// "plain shrink hover sidebar inner"), TRIAL_HEIGHTS (default "300 700"),
// TRIAL_OUT (a folder: each case's result and log are written there).
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { startProgram, waitFor } from '../../tests/e2e/lib/program.mjs';
import { waitForBindings } from '../../tests/e2e/lib/bindings.mjs';
import { grabArea, webPageFiles } from '../../tests/e2e/lib/targets.mjs';
import { compareWithTruth, scrollCaptureAsUser } from '../../tests/e2e/lib/scroll_user.mjs';
import { clientWindows } from '../../tests/e2e/lib/x11.mjs';
import { stopProcessGroup } from './process_group.mjs';

const list = (name, fallback) => (process.env[name] ?? fallback).split(/\s+/).filter(Boolean);
const BROWSERS = list('TRIAL_BROWSERS', 'firefox-esr chromium');
const MODES = list('TRIAL_MODES', 'plain shrink hover sidebar inner');
const HEIGHTS = list('TRIAL_HEIGHTS', '300 700').map(Number);
const OUT = process.env.TRIAL_OUT;
const PAGE = 3000;
// Chromium draws the page's pictures a colour step or two off.
const TOLERANCE = 3;
const WIDTH = 640;
// Pages and browser homes: out of the X session's own temporary folder,
// which only its owner can reach (Chromium runs as another user), and out
// of /tmp, where a test run beside this one looks for what it left behind.
const SHARED = fs.mkdtempSync(path.join(process.env.TRIAL_SHARED ?? '/var/tmp', 'orvanta-trial-'));
fs.chmodSync(SHARED, 0o755);
process.on('exit', () => fs.rmSync(SHARED, { recursive: true, force: true }));

// Prefs that only keep a fresh profile's welcome and notice pages away (they
// would open over the page); nothing about scrolling or drawing is changed.
const FIREFOX_PREFS = [
  'user_pref("browser.aboutwelcome.enabled", false);',
  'user_pref("browser.startup.homepage_override.mstone", "ignore");',
  'user_pref("datareporting.policy.dataSubmissionEnabled", false);',
  'user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);',
  'user_pref("browser.shell.checkDefaultBrowser", false);',
  'user_pref("browser.startup.firstrunSkipsHomepage", true);',
  'user_pref("trailhead.firstrun.didSeeAboutWelcome", true);',
].join('\n');

// Chromium runs as "nobody": as root it starts only without its sandbox, and
// then puts a bar over the page that moves it down.
function launch(browser, url, home) {
  const env = { ...process.env, HOME: home, XDG_CACHE_HOME: `${home}/.cache`, XDG_CONFIG_HOME: `${home}/.config`, XDG_DATA_HOME: `${home}/.local/share` };
  const profile = path.join(home, 'profile');
  fs.mkdirSync(profile, { recursive: true });
  let args;
  if (browser === 'firefox-esr') {
    fs.writeFileSync(path.join(profile, 'user.js'), FIREFOX_PREFS);
    args = ['--no-remote', '--profile', profile, '--width', '720', '--height', '1000', url];
  } else {
    args = [`--user-data-dir=${profile}`, '--no-first-run', '--no-default-browser-check', '--password-store=basic', '--window-position=200,40', '--window-size=720,1000', url];
    // Its temporary and runtime folders too: the X session's are its owner's alone.
    for (const [name, sub] of [['TMPDIR', 'tmp'], ['XDG_RUNTIME_DIR', 'runtime']]) {
      env[name] = path.join(home, sub);
      fs.mkdirSync(env[name], { recursive: true, mode: 0o700 });
    }
    execFileSync('chown', ['-R', 'nobody', home]);
    return spawn('runuser', ['-u', 'nobody', '--', 'env', ...Object.entries(env).filter(([k]) => /^(HOME|XDG_|DISPLAY|TMPDIR)/.test(k)).map(([k, v]) => `${k}=${v}`), browser, ...args], { stdio: 'ignore', detached: true });
  }
  return spawn(browser, args, { env, stdio: 'ignore', detached: true });
}

// Where page column `column` of row `row` is on the screen: the first place
// in `area` whose next 64 pixels are that row's (each colour within TOLERANCE).
function locate(truthRow, column, area) {
  const shot = grabArea(area);
  const [image, row] = truthRow;
  const want = image.pixels.subarray((row * image.width + column) * 4, (row * image.width + column + 64) * 4);
  for (let y = 0; y < shot.height; y++) {
    for (let x = 0; x + 64 <= shot.width; x++) {
      let ok = true;
      for (let i = 0; i < 64 * 4 && ok; i++) if (i % 4 !== 3 && Math.abs(shot.pixels[(y * shot.width + x) * 4 + i] - want[i]) > TOLERANCE) ok = false;
      if (ok) return { x: area.x + x - column, y: area.y + y };
    }
  }
  return null;
}

// Where the inner element's content ends on the screen at the start: the
// first of the columns at the right that do not show the page (its scroll
// bar, as wide as the browser draws it, and the page beside it).
function pageEnd(files, origin, view) {
  const shot = grabArea({ x: origin.x, y: origin.y, w: WIDTH, h: view });
  const shows = (x) => {
    let same = 0;
    for (let y = 0; y < view; y++) {
      const [image, row] = files.truth(y);
      const a = (y * shot.width + x) * 4, b = (row * image.width + x) * 4;
      if ([0, 1, 2].every((k) => Math.abs(shot.pixels[a + k] - image.pixels[b + k]) <= TOLERANCE)) ++same;
    }
    return same * 10 >= view * 9;
  };
  let x = WIDTH;
  while (x > WIDTH - 100 && !shows(x - 1)) --x;
  return x;
}

const program = await startProgram();
await waitForBindings(program);
try {
  for (const browser of BROWSERS) {
    for (const mode of MODES) {
      for (const height of HEIGHTS) {
        const folder = fs.mkdtempSync(path.join(SHARED, 'page-'));
        const home = fs.mkdtempSync(path.join(SHARED, 'home-'));
        const files = webPageFiles(folder, { width: WIDTH, page: PAGE, mode, header: mode === 'shrink' ? 80 : 0 });
        for (const dir of [folder, home]) fs.chmodSync(dir, 0o755);
        execFileSync('xdotool', ['mousemove', '5', '5']);
        const child = launch(browser, `file://${folder}/page.html`, home);
        let note = '';
        try {
          const win = await waitFor(() => clientWindows().find((w) => w.mapped && /^ready \d+/.test(w.title)), { timeout: 90000, what: `${browser} showing the page` });
          const view = Number(win.title.match(/^ready (\d+)/)[1]);
          const origin = await waitFor(() => locate(files.truth(0), 200, { x: win.x, y: win.y, w: win.width, h: win.height }), { timeout: 20000, what: 'the page on the screen' });
          const columns = { sidebar: [[0, 120]], inner: [[pageEnd(files, origin, view), WIDTH]] }[mode] ?? [];
          const fixed = columns.map(([x0, x1]) => ({ x0, x1, image: grabArea({ x: origin.x + x0, y: origin.y, w: x1 - x0, h: view }) }));
          const target = { origin, width: WIDTH, view, page: files.page, truth: files.truth, fixed };
          const top = mode === 'shrink' ? origin.y : origin.y + Math.floor((view - height) / 2);
          const region = { x: origin.x + 20, y: top, w: WIDTH - 40, h: height };
          const run = await scrollCaptureAsUser(program, region);
          if (OUT) {
            fs.mkdirSync(OUT, { recursive: true });
            fs.writeFileSync(path.join(OUT, `${browser}-${mode}-${height}.png`), run.png);
            fs.writeFileSync(path.join(OUT, `${browser}-${mode}-${height}.log`), run.log);
          }
          const c = compareWithTruth(run.image, target, region, { tolerance: TOLERANCE });
          const frames = run.log.match(/loop exit — (\d+) frames/)?.[1];
          const gaps = (run.log.match(/gap at row/g) ?? []).length;
          const exact = c.bad.length === 0 && c.repeats.length === 0 && c.height === c.wantHeight;
          const bottom = run.log.includes('[scroll/mac] bottom reached');
          note = `${exact ? 'row-exact' : 'DIFFERS'}; height ${c.height}/${c.wantHeight}; frames ${frames}; gaps ${gaps}; ${bottom ? 'stopped at the bottom' : 'did not reach "bottom reached"'}; ${run.seconds.toFixed(1)} s; focused ${run.focused}`;
          if (!exact) note += `; ${c.bad.slice(0, 2).join('; ') || 'no row differs'}; fixed rows again ${c.repeats.length}; runs: ${c.segments.slice(0, 8).join(', ')}${c.segments.length > 8 ? ` … (${c.segments.length} runs)` : ''}`;
        } catch (error) {
          note = `ERROR ${error.message.split('\n')[0]}`;
        } finally {
          await stopProcessGroup(child);
          fs.rmSync(home, { recursive: true, force: true });
          fs.rmSync(folder, { recursive: true, force: true });
        }
        console.log(`${browser.padEnd(12)} ${mode.padEnd(8)} ${String(height).padStart(4)}  ${note}`);
      }
    }
  }
} finally {
  await program.stop();
}
