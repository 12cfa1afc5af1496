// The program starts: its windows, command calls through orvanta://ipc/, bad
// IPC input, and the user's record surviving a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchAgain, makeTempDir, programFor, waitFor } from './lib/program.mjs';
import { findWindow, run, screenSize, undecorated } from './lib/x11.mjs';

test('"main" is shown, undecorated, and shows the panel', async (t) => {
  const program = await programFor(t);
  const main = await waitFor(() => findWindow('Orvanta')?.mapped && findWindow('Orvanta'), { what: 'main mapped' });
  assert.ok(undecorated(main.id), 'main has no decorations');
  await program.use('main');
  await waitFor(async () => (await program.session.findAll('.panel')).length === 1, { what: 'panel view' });
});

test('"capture" exists hidden, undecorated, at the main screen size', async (t) => {
  const program = await programFor(t);
  const screen = screenSize();
  // Made by a thread of its own at start: it may exist a moment before it has its size.
  const capture = await waitFor(
    () => {
      const w = findWindow('Orvanta Capture');
      return w && w.width === screen.width && w.height === screen.height && w;
    },
    { what: `the capture window at ${screen.width}x${screen.height}` },
  );
  assert.equal(capture.mapped, false);
  assert.ok(undecorated(capture.id));
});

/** Starts the program a second time, as a user would, in `program`'s session. */
function launchBeside(program, env = {}) {
  return launchAgain({ XDG_DATA_HOME: program.dataHome, HOME: program.home, TMPDIR: program.dataHome, ...env });
}

const wmState = (id) => run('xprop', ['-id', id, 'WM_STATE']).match(/window state: (\w+)/)?.[1] ?? null;

test('a second launch brings the running panel forward and leaves', async (t) => {
  const program = await programFor(t);
  await program.use('main');
  const main = await waitFor(() => findWindow('Orvanta')?.mapped && findWindow('Orvanta'), { what: 'main mapped' });
  await program.invoke('plugin:window|minimize');
  await waitFor(() => wmState(main.id) === 'Iconic', { what: 'the panel minimised' });

  const second = await launchBeside(program);
  assert.deepEqual([second.code, second.signal], [0, null], second.output);
  assert.match(second.output, /Orvanta is already running on this display: brought it forward/);
  await waitFor(() => wmState(main.id) === 'Normal' && findWindow('Orvanta')?.mapped, { what: 'the panel back' });
  await program.waitForLog('another launch asked for the running panel: brought forward');
  assert.equal(program.pids().length, 1, 'one program runs');
  // The first one goes on as before.
  assert.equal((await program.invoke('path_exists', { path: '/' })).value, true);
});

test('a launch on another display is a program of its own', async (t) => {
  // No X server answers on that display, so the second program cannot get
  // far; what matters is that it does not take the first one for its own.
  const program = await programFor(t);
  const other = await launchBeside(program, { DISPLAY: ':4077' });
  assert.doesNotMatch(other.output, /already running/);
});

test('a page calls a native command and gets its answer', async (t) => {
  const program = await programFor(t);
  await program.use('main');
  assert.deepEqual(await program.invoke('path_exists', { path: '/' }), {
    ok: true,
    status: 200,
    kind: 'json',
    value: true,
  });
  const missing = await program.invoke('path_exists', {});
  assert.equal(missing.status, 400);
  assert.equal(
    missing.value,
    'invalid args `path` for command `path_exists`: command path_exists missing required key path',
  );
});

test('unknown names are rejected and the program keeps serving', async (t) => {
  const program = await programFor(t);
  await program.use('main');
  const cases = [
    { name: 'no_such_command', args: {}, raw: null, error: 'Command no_such_command not found' },
    { name: 'Path_exists', args: {}, raw: null, error: 'Command Path_exists not found' },
    { name: 'path_exists ', args: {}, raw: null, error: 'Command path_exists  not found' },
    { name: 'path_exists', args: null, raw: '{"path": ', error: 'invalid IPC body: not valid JSON' },
    { name: 'path_exists', args: null, raw: '[1, 2]', error: 'invalid IPC body: arguments must be a JSON object' },
    { name: 'path_exists', args: null, raw: '"text"', error: 'invalid IPC body: arguments must be a JSON object' },
  ];
  for (const c of cases) {
    const answer = await program.invoke(c.name, c.args ?? {}, c.raw);
    assert.equal(answer.status, 400, c.name);
    assert.equal(answer.value, c.error);
  }
  const huge = await program.session.executeAsync(
    `const done = arguments[0];
     const body = new Uint8Array(257 * 1024 * 1024);
     fetch('orvanta://ipc/path_exists', { method: 'POST', body, headers: { 'Content-Type': 'application/json' } })
       .then(async (r) => done({ status: r.status, value: await r.json() }))
       .catch((e) => done({ status: 0, value: String(e) }));`,
  );
  assert.equal(huge.status, 400);
  assert.match(huge.value, /too large/);
  assert.equal((await program.invoke('is_directory', { path: '/' })).value, true);
});

test('a shell command that sleeps does not hold up other commands', async (t) => {
  const program = await programFor(t);
  await program.use('main');
  const order = await program.session.executeAsync(`
    const done = arguments[0];
    const call = (name, args) => fetch('orvanta://ipc/' + name, { method: 'POST', body: JSON.stringify(args),
      headers: { 'Content-Type': 'application/json' } }).then((r) => r.json());
    const seen = [];
    const slow = call('run_shell_command', { command: 'sleep 2 && echo slept', cwd: '/tmp' }).then((v) => seen.push(['shell', v]));
    call('path_exists', { path: '/' }).then((v) => seen.push(['path', v]));
    slow.then(() => done(seen));`);
  assert.equal(order[0][0], 'path', 'the other command answered first');
  assert.deepEqual(order[1], ['shell', { stdout: 'slept', stderr: '', cwd: '/tmp' }]);
});

test('a record written through the store reaches orvanta.json and is read back after a restart', async (t) => {
  const dataHome = makeTempDir();
  const program = await programFor(t, { dataHome });
  await program.use('main');
  const record = { themeId: 'matrix', tasks: [{ id: 'a1', text: 'Ship it', done: false }] };
  const rid = await program.invoke('plugin:store|load', { path: 'orvanta.json', options: { autoSave: false, defaults: {} } });
  assert.equal(rid.ok, true);
  assert.equal((await program.invoke('plugin:store|set', { rid: rid.value, key: 'appData', value: record })).ok, true);
  assert.equal((await program.invoke('plugin:store|save', { rid: rid.value })).ok, true);

  const file = path.join(program.dataDir, 'orvanta.json');
  const text = fs.readFileSync(file, 'utf8');
  assert.deepEqual(JSON.parse(text), { appData: record });
  assert.match(text, /^\{\n  "appData": \{\n    "themeId"/, 'pretty JSON with two-space indentation');

  await program.stop();
  const restarted = await programFor(t, { dataHome });
  await waitFor(async () => (await restarted.session.findAll('.panel[data-theme="matrix"]')).length === 1, {
    what: 'the stored theme after restart',
  });
});
