// Starts the real program under WebKitWebDriver (automation on) with its own
// data folder, and offers what the end-to-end tests need: window handles by
// label, command calls made from a page exactly as the front end makes them,
// the program's standard-error log. Each test starts its own program
// (`programFor`), which is stopped when the test ends, however it ends.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { newSession } from './webdriver.mjs';
import { releaseInput } from './x11.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const REPO = path.resolve(here, '../../..');
export const BINARY = process.env.ORVANTA_BIN ?? path.join(REPO, 'build/src/orvanta');

/** Starts the program once more, as a user would, with `env` over this
 *  process's environment; resolves with its exit and output (killed after 30 s). */
export function launchAgain(env = {}) {
  return new Promise((resolve) => {
    const child = spawn(BINARY, [], { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (output += d));
    const timer = setTimeout(() => child.kill('SIGKILL'), 30000);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, output });
    });
  });
}
/** The build folder the program comes from (its test tools live there too). */
export const BUILD = path.resolve(path.dirname(BINARY), '..');
export const tool = (name) => path.join(BUILD, 'tests/tools', name);
/** Where screenshots of the pages are kept (in the build folder, not /tmp). */
export const SHOT_DIR = path.join(BUILD, 'e2e-shots');

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The programs running now: a wait that times out shows the end of their
// logs, which says what the program was doing meanwhile.
const running = new Set();

function logTails() {
  let text = '';
  for (const program of running) {
    try {
      const lines = program.log().trimEnd().split('\n').slice(-60);
      text += `\n--- end of the program's log (${path.basename(program.logPath)}) ---\n${lines.join('\n')}`;
    } catch {
      // the log is gone with its folder
    }
  }
  return text;
}

// Limits are generous: a loaded machine with two cores is slow, and a wait
// ends as soon as its condition holds.
export async function waitFor(check, { timeout = 30000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last})${logTails()}`);
    await sleep(interval);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

const tempDirs = [];

/** A fresh folder under the system's temporary folder, removed when the test process ends. */
export function makeTempDir(prefix = 'orvanta-e2e-') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  tempDirs.push(dir);
  return dir;
}

process.on('exit', () => {
  for (const dir of tempDirs) fs.rmSync(dir, { recursive: true, force: true, maxRetries: 3 });
});

// The page script of one command call: the same request the front end's
// bridge sends. Byte answers come back as base64.
const INVOKE_SCRIPT = `
const [name, args, raw, done] = arguments;
const body = raw === null ? JSON.stringify(args) : raw;
const headers = { 'Content-Type': raw === null ? 'application/json' : 'text/plain' };
fetch('orvanta://ipc/' + encodeURIComponent(name), { method: 'POST', body, headers })
  .then(async (r) => {
    const kind = r.headers.get('X-Orvanta-Kind');
    if (kind === 'bytes') {
      const bytes = new Uint8Array(await r.arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      done({ ok: r.ok, status: r.status, kind, base64: btoa(text) });
    } else {
      done({ ok: r.ok, status: r.status, kind, value: await r.json() });
    }
  })
  .catch((e) => done({ ok: false, status: 0, error: String(e) }));
`;

export class Program {
  constructor({ driver, session, logPath, dataHome, home, binary }) {
    this.binary = binary;
    this.driver = driver;
    this.session = session;
    this.logPath = logPath;
    this.dataHome = dataHome;
    this.home = home;
  }

  get dataDir() {
    return path.join(this.dataHome, 'io.orvanta.app');
  }

  log() {
    return fs.readFileSync(this.logPath, 'utf8');
  }

  async waitForLog(text, timeout = 30000) {
    return waitFor(() => this.log().includes(text), { timeout, what: `log line ${JSON.stringify(text)}` });
  }

  /** Switches the session to the page of the window with this label. */
  async use(label) {
    const wanted = { main: (q) => q === '', capture: (q) => q.includes('capture=1') }[label];
    const matches = wanted ?? ((q) => q.includes(label));
    const handle = await waitFor(
      async () => {
        for (const h of await this.session.handles()) {
          await this.session.switchTo(h);
          const url = new URL(await this.session.url());
          if (matches(url.search.replace(/^\?/, ''))) return h;
        }
        return null;
      },
      { what: `window ${label}` },
    );
    this.current = label;
    return handle;
  }

  /** Calls a command from the current page; `raw` sends that text as the body. */
  invoke(name, args = {}, raw = null) {
    return this.session.executeAsync(INVOKE_SCRIPT, [name, args, raw]);
  }

  /** Records the named events in the current page (window.__recorded). */
  async recordEvents(names) {
    const result = await this.session.executeAsync(
      `const [names, done] = arguments;
       if (!window.__recorded) {
         window.__recorded = [];
         const hook = window.__ORVANTA__;
         const dispatch = hook.dispatch.bind(hook);
         hook.dispatch = (event, payload) => { window.__recorded.push({ event, payload }); dispatch(event, payload); };
       }
       Promise.all(names.map((event) => fetch('orvanta://ipc/' + encodeURIComponent('plugin:event|listen'), {
         method: 'POST', body: JSON.stringify({ event, target: 'any' }), headers: { 'Content-Type': 'application/json' },
       }).then((r) => r.json()))).then((ids) => done(ids), (e) => done(String(e)));`,
      [names],
    );
    return result;
  }

  /** The events recorded so far in the current page. */
  recorded() {
    return this.session.execute('return window.__recorded || [];');
  }

  async clearRecorded() {
    await this.session.execute('if (window.__recorded) window.__recorded.length = 0;');
  }

  /** Pids of this program's processes (found by their data folder). */
  pids() {
    return this.processes().filter(({ exe }) => path.basename(exe) === path.basename(this.binary)).map(({ pid }) => pid);
  }

  /** Every process started for this program's data folder: the program, WebKit's own and what they ran. */
  processes() {
    const out = [];
    for (const entry of fs.readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const exe = fs.readlinkSync(`/proc/${entry}/exe`);
        const environ = fs.readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
        if (environ.includes(`XDG_DATA_HOME=${this.dataHome}`)) out.push({ pid: Number(entry), exe });
      } catch {
        // gone, or not ours to read
      }
    }
    return out;
  }

  async stop() {
    if (this.stopped) return;
    this.stopped = true;
    running.delete(this);
    await this.session.close();
    await new Promise((resolve) => {
      if (this.driver.exitCode !== null || this.driver.signalCode !== null) return resolve();
      const timer = setTimeout(() => this.driver.kill('SIGKILL'), 5000);
      this.driver.once('exit', () => {
        clearTimeout(timer);
        resolve();
      });
      this.driver.kill('SIGTERM');
    });
    // The program itself must be gone before the next one starts (one that
    // restarted itself is no longer the driver's to end), and WebKit's
    // processes too: the network process writes the pages' storage into the
    // data folder as it ends, after the program.
    const gone = [
      [() => this.pids(), 'the program to exit'],
      [() => this.processes().map(({ pid }) => pid), "the program's web processes to exit"],
    ];
    for (const [pids, what] of gone) {
      const signal = (name) => {
        for (const pid of pids()) {
          try {
            process.kill(pid, name);
          } catch {
            // gone meanwhile
          }
        }
      };
      for (const [name, timeout] of [[null, 2000], ['SIGTERM', 5000], ['SIGKILL', 10000]]) {
        if (name) signal(name);
        try {
          await waitFor(() => pids().length === 0, { timeout, what });
          break;
        } catch (error) {
          if (name === 'SIGKILL') throw error;
        }
      }
    }
  }
}

/** Starts the program (`binary`, default ORVANTA_BIN); `dataHome` keeps its data between restarts. */
export async function startProgram({ dataHome = makeTempDir(), home, env = {}, args = [], binary = BINARY } = {}) {
  home ??= path.join(dataHome, 'home');
  fs.mkdirSync(home, { recursive: true });
  const port = await freePort();
  const logPath = path.join(dataHome, `program-${Date.now()}.log`);
  const log = fs.openSync(logPath, 'w');
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: {
      ...process.env,
      ORVANTA_AUTOMATION: '1',
      XDG_DATA_HOME: dataHome,
      HOME: home,
      // Each run keeps its own updater log, and the update check of tests that
      // are not about updates goes nowhere.
      TMPDIR: dataHome,
      ORVANTA_UPDATE_ENDPOINT: 'https://127.0.0.1:9/latest.json',
      ...env,
    },
    stdio: ['ignore', log, log],
  });
  fs.closeSync(log);
  const base = `http://127.0.0.1:${port}`;
  const program = new Program({ driver, session: null, logPath, dataHome, home, binary });
  running.add(program);
  try {
    await waitFor(async () => (await fetch(`${base}/status`)).ok, { what: 'WebKitWebDriver' });
    program.session = await newSession(base, { 'webkitgtk:browserOptions': { binary, args } });
    await program.session.setTimeouts({ script: 30000 });
    await program.use('main');
  } catch (error) {
    // Nothing of a start that failed half-way stays behind.
    program.session ??= { close: async () => {} };
    const tail = error.message.includes("--- end of the program's log") ? '' : logTails();
    await program.stop();
    throw new Error(`${error.message}${tail}`, { cause: error });
  }
  return program;
}

/** Starts a program for the test `t` and stops it when the test ends,
 *  passed or failed, letting go of any button or key the test left held.
 *  Options as for `startProgram`. */
export async function programFor(t, options) {
  const program = await startProgram(options);
  t.after(async () => {
    releaseInput();
    await program.stop();
  });
  return program;
}
