// What a page, another user or another local program may do to hold the
// program's main thread, on the real program: silent connections to its
// instance socket, a huge event payload, a long dialog text, a hundred
// dialogs at once, a huge window size, a 200 MiB request body; and listeners
// that squat the instance's name before it starts. Every call is answered and
// a trivial command, called from the page every few milliseconds meanwhile,
// is never held up for long.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { launchAgain, makeTempDir, sleep, startProgram, tool, waitFor } from './lib/program.mjs';
import { waitForBindings } from './lib/bindings.mjs';
import { findWindow, programWindows, run, screenSize } from './lib/x11.mjs';

// The longest the probe may wait between two answers. The faults seen were
// holds of 1.5 to 25 s. A trivial command is answered in a few milliseconds;
// pinned to two cores of a machine with a load of 10, the largest gaps seen
// were 10 to 60 ms, so the bound stays far from the machine's noise and far
// below the holds it is there to catch.
const MAX_GAP_MS = 250;

const IDENTIFIER = 'io.orvanta.app';
const DISPLAY = process.env.DISPLAY;
const isRoot = process.getuid() === 0;

/** A folder only this user may enter, as $XDG_RUNTIME_DIR is. Its name is
 *  short: a socket's path inside it must fit in a socket address. */
function privateDir(prefix = 'rt-') {
  const dir = makeTempDir(prefix);
  fs.chmodSync(dir, 0o700);
  return dir;
}

/** The environment startProgram gives a program of `dataHome`, with its runtime folder. */
function instanceEnv(dataHome, runtime) {
  return { XDG_DATA_HOME: dataHome, HOME: path.join(dataHome, 'home'), TMPDIR: dataHome, XDG_RUNTIME_DIR: runtime };
}

/** A listener that never accepts, on a socket file or (`abstract`) an
 *  abstract name, run as `user`: "nobody" (another user) or "self". */
async function startListener(t, name, { abstract = false, user = 'self' } = {}) {
  const command = [tool('unix_listener'), ...(abstract ? ['--abstract'] : []), name];
  if (user === 'nobody') command.unshift('setpriv', '--reuid=65534', '--regid=65534', '--clear-groups');
  const child = spawn(command[0], command.slice(1), { stdio: ['ignore', 'pipe', 'inherit'] });
  t.after(() => child.kill('SIGKILL'));
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  await waitFor(() => out.includes('listening'), { what: `a listener on ${name}` });
  return child;
}

// ---- the page's side: a probe and the calls under test ----------------------

// Installed once in the page: calls with prepared bodies, and a probe that
// calls a trivial command every few milliseconds and keeps the longest wait
// between two of its answers.
const HARNESS = `
const done = arguments[0];
const t = (window.__hostile = {});
t.call = (name, body) => fetch('orvanta://ipc/' + encodeURIComponent(name), { method: 'POST', body,
  headers: { 'Content-Type': 'application/json' } })
  .then(async (r) => ({ status: r.status, value: await r.json() }), (e) => ({ status: 0, value: String(e) }));
t.startProbe = () => {
  const p = (t.probe = { stop: false, maxGap: 0, count: 0, wrong: null, finished: false });
  (async () => {
    let last = performance.now();
    while (!p.stop) {
      const answer = await t.call('path_exists', '{"path":"/"}');
      if (answer.value !== true) p.wrong = answer;
      const now = performance.now();
      p.maxGap = Math.max(p.maxGap, now - last);
      p.count++;
      last = now;
      await new Promise((r) => setTimeout(r, 4));
    }
    p.finished = true;
  })();
};
t.stopProbe = () => new Promise((resolve) => {
  t.probe.stop = true;
  const wait = () => (t.probe.finished ? resolve(t.probe) : setTimeout(wait, 5));
  wait();
});
done(true);`;

// Sends `calls` ([name, args] or [name, {big: [head, size, tail, fill]}]: a
// body of `size` bytes of `fill` repeated, default "x", between two texts)
// and starts the probe: once they are sent, or with `arrived` once the
// program has them (a call sent after them is answered: WebKit's own copying
// of a page's body to the program is not timed). Then waits until `answered`
// of them are answered and `holdMs` have passed, and stops the probe.
// Answers are kept in window.__hostile.answers.
const SEND = `
const [calls, answered, holdMs, arrived, done] = arguments;
const t = window.__hostile;
const encoder = new TextEncoder();
const bodies = calls.map(([, args]) => {
  if (!args.big) return JSON.stringify(args);
  const [head, size, tail, fill] = [...args.big, 'x'].map((v) => (typeof v === 'string' ? encoder.encode(v) : v));
  const body = new Uint8Array(head.length + size + tail.length);
  body.set(head, 0);
  body.set(fill, head.length);
  for (let n = fill.length; n < size; n *= 2)
    body.copyWithin(head.length + n, head.length, head.length + Math.min(n, size - n));
  body.set(tail, head.length + size);
  return body;
});
const answers = (t.answers = []);
bodies.forEach((body, i) => t.call(calls[i][0], body).then((a) => (answers[i] = a)));
// Kept until the probe ends: the page letting go of a few hundred megabytes
// meanwhile (its garbage collection) would stop its probe too.
t.kept = bodies;
(arrived ? t.call('path_exists', '{"path":"/"}') : Promise.resolve()).then(() => {
  t.startProbe();
  const start = performance.now();
  const wait = () => {
    if (answers.filter(Boolean).length >= answered && performance.now() - start >= holdMs)
      t.stopProbe().then((probe) => {
        t.kept = null;
        done({ answers: answers.slice(), probe });
      });
    else setTimeout(wait, 10);
  };
  wait();
});`;

const refused = (value) => ({ status: 400, value });

function assertFree(probe, what) {
  assert.equal(probe.wrong, null, `${what}: the probe's answers`);
  assert.ok(probe.count > 0, `${what}: the probe was answered`);
  assert.ok(probe.maxGap < MAX_GAP_MS, `${what}: the main thread was held ${Math.round(probe.maxGap)} ms`);
}

describe('against one running program', () => {
  let program;
  let runtime;
  let env;

  before(async () => {
    const dataHome = makeTempDir('orvanta-hostile-main-');
    runtime = privateDir();
    env = instanceEnv(dataHome, runtime);
    // No update check meanwhile; and timed only once start-up is over: the
    // capture window's page loads in the web process all pages share.
    program = await startProgram({
      dataHome,
      env: { XDG_RUNTIME_DIR: runtime, ORVANTA_UPDATE_CHECK_DELAY_MS: '600000' },
    });
    await waitForBindings(program);
    await program.waitForLog('CaptureApp mounted');
    await program.session.executeAsync(HARNESS);
  });
  after(async () => {
    await program?.stop();
  });

  const send = (calls, { answered = calls.length, holdMs = 0, arrived = false } = {}) =>
    program.session.executeAsync(SEND, [calls, answered, holdMs, arrived]);

  test('silent connections to the instance socket: the loop runs on, and a launch meanwhile is served', async (t) => {
    await program.use('main');
    const socket = path.join(runtime, IDENTIFIER, `instance-${DISPLAY}.sock`);
    assert.equal(fs.statSync(path.join(runtime, IDENTIFIER)).mode & 0o777, 0o700);
    const silent = [];
    t.after(() => silent.forEach((s) => s.destroy()));
    // One after another; a full queue (the program has not taken the last
    // ones off it yet) is tried again.
    const closed = [];
    while (silent.length < 50) {
      const s = net.connect(socket);
      const error = await new Promise((resolve) => s.once('connect', () => resolve(null)).once('error', resolve));
      if (error?.code === 'EAGAIN') await sleep(20);
      else if (error) throw error;
      else {
        // Read, so that the program's close is seen.
        closed.push(new Promise((resolve) => s.once('close', resolve)));
        silent.push(s.resume());
      }
    }
    // Probed for a second while they stay silent; then a launch is served.
    const { probe } = await send([], { holdMs: 1000 });
    assertFree(probe, 'silent connections');
    const second = await launchAgain(env);
    assert.deepEqual([second.code, second.signal], [0, null], second.output);
    assert.match(second.output, /Orvanta is already running on this display: brought it forward/);
    // The program lets go of every silent one.
    await Promise.all(closed);
  });

  test('calls that ask for work in proportion to their size are refused or done off the main thread', async () => {
    await program.use('main');
    assert.equal((await program.invoke('plugin:event|listen', { event: 'hostile', target: 'any' })).status, 200);
    const screen = screenSize();
    const screenText = `${screen.width}x${screen.height}`;
    const cases = [
      {
        what: 'an event payload of 100 MiB',
        calls: [['plugin:event|emit', { big: ['{"event":"hostile","payload":"', 100 << 20, '"}'] }]],
        answers: [refused('event payload too large (limit 1 MiB)')],
        arrived: true,
      },
      {
        what: 'a dialog message of 1 MB',
        calls: [['plugin:dialog|ask', { big: ['{"message":"', 1 << 20, '"}'] }]],
        answers: [refused('invalid args `message` for command `plugin:dialog|ask`: is longer than 4096 bytes')],
      },
      {
        what: 'a dialog title of 1 MB',
        calls: [['plugin:dialog|open', { big: ['{"options":{"title":"', 1 << 20, '"}}'] }]],
        answers: [refused('invalid args `options` for command `plugin:dialog|open`: `title` is longer than 256 bytes')],
      },
      {
        what: 'a window size of 20000 x 20000',
        calls: [['plugin:window|set_size', { width: 20000, height: 20000 }]],
        answers: [refused(`invalid window size: 20000x20000 is larger than the screen (${screenText})`)],
      },
      {
        what: 'a request body of 200 MiB',
        calls: [['is_directory', { big: ['{"path":"/","extra":"', 200 << 20, '"}'] }]],
        answers: [{ status: 200, value: true }],
        arrived: true,
      },
      {
        // Sixteen million values: freeing them takes about as long as
        // reading them.
        what: 'a request body of 16 million values',
        calls: [['is_directory', { big: ['{"path":"/","extra":[', 32 << 20, '0]}', '0,'] }]],
        answers: [{ status: 200, value: true }],
        arrived: true,
      },
    ];
    for (const c of cases) {
      // Held a while after the answer too: work left for later would show.
      const { answers, probe } = await send(c.calls, { arrived: c.arrived, holdMs: 300 });
      assert.deepEqual(answers, c.answers, c.what);
      assertFree(probe, c.what);
    }
    // A payload within the limit still reaches the page.
    await program.recordEvents([]);
    await program.clearRecorded();
    const payload = 'y'.repeat(1000);
    assert.equal((await program.invoke('plugin:event|emit', { event: 'hostile', payload })).status, 200);
    await waitFor(async () => (await program.recorded()).some((e) => e.event === 'hostile' && e.payload === payload), {
      what: 'the event within the limit',
    });
  });

  test('140 dialogs at once: four open, the others refused at once, and the page keeps being served', async () => {
    await program.use('main');
    const title = 'hostile-many';
    const calls = Array.from({ length: 140 }, (_, i) => ['plugin:dialog|ask', { message: `dialog ${i}`, title }]);
    const { answers, probe } = await send(calls, { answered: 136, holdMs: 1000 });
    assertFree(probe, 'many dialogs');
    const refused = answers.filter((a) => a && a.status === 400);
    assert.equal(refused.length, 136);
    const tooMany = 'too many dialogs open on window "main" (at most 4)';
    assert.ok(refused.every((a) => a.value === tooMany), JSON.stringify(refused[0]));
    // The four are real dialogs; Escape in each answers it.
    await waitFor(() => programWindows().filter((w) => w.title === title && w.mapped).length === 4, {
      what: 'four dialogs shown',
    });
    const all = await waitFor(async () => {
      const now = await program.session.execute('return window.__hostile.answers;');
      if (now.filter(Boolean).length === 140) return now;
      const dialog = programWindows().find((w) => w.title === title && w.mapped);
      try {
        if (dialog) run('xdotool', ['windowactivate', '--sync', dialog.id, 'key', 'Escape']);
      } catch {
        // it went meanwhile
      }
      return null;
    }, { what: 'the four dialogs answered', interval: 200 });
    assert.equal(all.filter((a) => a.status === 200 && a.value === false).length, 4);
    await waitFor(() => !findWindow(title), { what: 'the dialogs gone' });
  });

  test('the capture window is at most its monitor large', async () => {
    await program.use('capture');
    await program.session.executeAsync(HARNESS);
    const screen = screenSize();
    const { answers, probe } = await send([
      ['plugin:window|set_size', { width: 20000, height: 20000 }],
      ['plugin:window|set_size', { width: screen.width + 1, height: screen.height }],
    ]);
    assertFree(probe, 'a huge capture window');
    const monitor = `the monitor (${screen.width}x${screen.height})`;
    assert.deepEqual(answers, [
      refused(`invalid window size: 20000x20000 is larger than ${monitor}`),
      refused(`invalid window size: ${screen.width + 1}x${screen.height} is larger than ${monitor}`),
    ]);
    // Its own size is fine.
    const own = await program.invoke('plugin:window|set_size', screen);
    assert.deepEqual([own.status, own.value], [200, null]);
  });
});

// ---- listeners on the instance's names before the program starts -------------

describe('squatted instance names', () => {
  const abstractName = `${IDENTIFIER}/${process.getuid()}/${DISPLAY}`;
  const squatter = isRoot ? 'nobody' : 'self';

  const cases = [
    {
      what: `a listener of ${squatter === 'nobody' ? 'another user' : 'this user'} on the abstract name`,
      squat: (t) => startListener(t, abstractName, { abstract: true, user: squatter }),
    },
    {
      what: 'the same, without a runtime folder (the instance lives in the temporary folder)',
      runtime: null,
      squat: (t) => startListener(t, abstractName, { abstract: true, user: squatter }),
    },
    {
      what: 'a listener that never accepts on the instance socket itself',
      squat: (t, { runtime }) => {
        fs.mkdirSync(path.join(runtime, IDENTIFIER), { mode: 0o700 });
        return startListener(t, path.join(runtime, IDENTIFIER, `instance-${DISPLAY}.sock`));
      },
    },
  ];
  for (const c of cases) {
    test(`${c.what}: the program starts as the instance`, async (t) => {
      const dataHome = makeTempDir('hi-');
      const runtime = c.runtime === null ? undefined : privateDir();
      await c.squat(t, { runtime });
      const program = await startProgram({ dataHome, env: { XDG_RUNTIME_DIR: runtime ?? '' } });
      t.after(() => program.stop());
      assert.equal((await program.invoke('path_exists', { path: '/' })).value, true);
      const second = await launchAgain(instanceEnv(dataHome, runtime ?? ''));
      assert.deepEqual([second.code, second.signal], [0, null], second.output);
      assert.match(second.output, /Orvanta is already running on this display: brought it forward/);
      assert.doesNotMatch(program.log(), /could not claim/);
    });
  }

  /** A program of its own data folder whose only way left is the abstract
   *  name: no runtime folder, and the temporary folder's instance folder is
   *  open to everyone. */
  async function withoutPrivateFolder(t) {
    const dataHome = makeTempDir('hi-');
    const open = path.join(dataHome, `${IDENTIFIER}-${process.getuid()}`);
    fs.mkdirSync(open);
    fs.chmodSync(open, 0o777);
    const program = await startProgram({ dataHome, env: { XDG_RUNTIME_DIR: '' } });
    t.after(() => program.stop());
    assert.equal((await program.invoke('path_exists', { path: '/' })).value, true);
    await program.waitForLog('[app] no private folder for this display\'s instance: using its abstract name');
    return { program, dataHome };
  }

  test('with no private folder anywhere, the abstract name serves', async (t) => {
    const { program, dataHome } = await withoutPrivateFolder(t);
    const second = await launchAgain(instanceEnv(dataHome, ''));
    assert.deepEqual([second.code, second.signal], [0, null], second.output);
    assert.match(second.output, /Orvanta is already running on this display: brought it forward/);
    assert.doesNotMatch(program.log(), /could not claim/);
  });

  test('with no private folder anywhere, a squatted abstract name still lets the program start', async (t) => {
    await startListener(t, abstractName, { abstract: true, user: squatter });
    const started = Date.now();
    const { program } = await withoutPrivateFolder(t);
    await program.waitForLog("[app] could not claim this display's instance; running anyway");
    if (squatter === 'nobody') assert.match(program.log(), /instance name is held by a process of user 65534/);
    assert.ok(Date.now() - started < 20000, 'the start did not wait long on the squatter');
  });
});
