// The update flow on the real program against a local HTTPS update server:
// up to date, an offer declined, an offer accepted (installed into a copy of
// the program installed for the test, then restarted as the new version), a
// tampered package refused, and an unreachable server. The check starts
// 100 ms after the panel renders (ORVANTA_UPDATE_CHECK_DELAY_MS) instead of 8 s.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { BUILD, makeTempDir, programFor, waitFor } from './lib/program.mjs';
import { findWindow, focusedWindow, run } from './lib/x11.mjs';
import { newSession } from './lib/webdriver.mjs';
import { makeCertificate, makeSigningKey, packFolder, signPackage, startUpdateServer } from './lib/update_server.mjs';

const RUNNING = '0.11.19';
// The version tests/orvanta_next_version reports (tests/CMakeLists.txt).
const NEXT = '0.11.20';
const FLOW_TIMEOUT = 40000;

const work = makeTempDir('orvanta-update-e2e-');
let server;
let key;
let certFile;

before(async () => {
  const cert = makeCertificate(work);
  certFile = cert.certFile;
  key = makeSigningKey();
  server = await startUpdateServer(cert);
});
after(async () => {
  await server?.close();
});

// ---- helpers ----------------------------------------------------------------

/** Starts `binary` for the test `t` against the test server, with its own
 *  temporary folder (the update log lives there). */
async function start(t, { binary, endpoint = server.endpoint } = {}) {
  const tmp = makeTempDir('orvanta-update-tmp-');
  const program = await programFor(t, {
    binary,
    env: {
      ORVANTA_UPDATE_ENDPOINT: endpoint,
      ORVANTA_UPDATE_PUBKEY: key.setting,
      ORVANTA_UPDATE_CA_FILE: certFile,
      ORVANTA_UPDATE_CHECK_DELAY_MS: '100',
      TMPDIR: tmp,
    },
  });
  program.updateLog = () => {
    const file = path.join(tmp, 'orvanta-updater.log');
    if (!fs.existsSync(file)) return [];
    const text = fs.readFileSync(file, 'utf8');
    return text.split(/\n(?=\[\d+\] )/).filter(Boolean).map((entry) => {
      assert.match(entry, /^\[\d+\] /);
      return entry.replace(/^\[\d+\] /, '').replace(/\n$/, '');
    });
  };
  program.waitForLogLine = (match, count = 1) =>
    waitFor(() => program.updateLog().filter((l) => (typeof match === 'string' ? l === match : match.test(l))).length >= count, {
      timeout: FLOW_TIMEOUT,
      what: `update log line ${match}`,
    });
  return program;
}

function stat(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const close = text.lastIndexOf(')');
    const [state, ppid] = text.slice(close + 2).split(' ');
    return { comm: text.slice(text.indexOf('(') + 1, close), state, ppid: Number(ppid) };
  } catch {
    return null;
  }
}

function children(pid) {
  return fs
    .readdirSync('/proc')
    .filter((d) => /^\d+$/.test(d))
    .map(Number)
    .filter((p) => stat(p)?.ppid === pid);
}

/** The program's pid: the driver's child running the binary. */
function programPid(program) {
  const pid = children(program.driver.pid).find((p) => stat(p)?.comm === 'orvanta');
  assert.ok(pid, 'the program runs under the driver');
  return pid;
}

const webkitChildren = (pid) => children(pid).filter((p) => stat(p)?.comm.startsWith('WebKit'));

/** Waits for the ask dialog and answers it with a key (Escape: "Later", Return: "Update & restart"). */
async function answerDialog(keyName) {
  const dialog = await waitFor(() => findWindow('Update available'), { timeout: FLOW_TIMEOUT, what: 'the ask dialog' });
  run('xdotool', ['windowactivate', '--sync', dialog.id]);
  await waitFor(() => focusedWindow() === dialog.id, { what: 'the ask dialog to have the focus' });
  run('xdotool', ['key', keyName]);
  await waitFor(() => !findWindow('Update available')?.mapped, { what: 'the dialog to close' });
}

/** Installs the build at `build` into a fresh prefix; answers the program folder. */
function installCopy(build, name) {
  const prefix = path.join(work, name);
  execFileSync('cmake', ['--install', build, '--prefix', prefix], { stdio: 'ignore' });
  return path.join(prefix, 'lib', 'orvanta');
}

// The build the tests run (ORVANTA_BIN is <build>/src/orvanta) installs the
// copies; its tests/orvanta_next_version is the same program reporting NEXT.
const NEXT_PROGRAM = path.join(BUILD, 'tests', 'orvanta_next_version');
const canInstall = fs.existsSync(path.join(BUILD, 'CMakeCache.txt'));

/** An installed program folder whose program reports NEXT. */
function installNextVersion() {
  const folder = installCopy(BUILD, 'next');
  fs.copyFileSync(NEXT_PROGRAM, path.join(folder, 'orvanta'));
  return folder;
}

// ---- the flows ----------------------------------------------------------------

test('up to date: the log holds exactly the start and "already up to date"', async (t) => {
  server.offer({ version: RUNNING });
  const program = await start(t);
  await program.waitForLogLine('check: already up to date');
  assert.equal(findWindow('Update available'), undefined);

  // The process plugin's exit ends the program.
  const pid = programPid(program);
  // (the program ends before an answer could reach the driver: the call is
  // made a moment after the script returns)
  await program.session.execute(`
    setTimeout(() => fetch('orvanta://ipc/' + encodeURIComponent('plugin:process|exit'), { method: 'POST',
      body: '{"code":0}', headers: { 'Content-Type': 'application/json' } }).catch(() => {}), 300);
    return true;`);
  await waitFor(() => [null, 'Z'].includes(stat(pid)?.state ?? null), { what: 'the program to end' });
  // Nothing more can come now that the program has ended.
  assert.deepEqual(program.updateLog(), ['check: starting', 'check: already up to date']);
});

test('"Later" in the ask dialog ends the flow without downloading', async (t) => {
  server.offer({ version: NEXT });
  server.requests.length = 0;
  const program = await start(t);
  await program.waitForLogLine(`check: ${NEXT} available (current ${RUNNING})`);
  await answerDialog('Escape');
  await program.waitForLogLine('ask: user chose later');
  // Nothing more can come once the program has ended.
  await program.stop();
  assert.deepEqual(program.updateLog(), [
    'check: starting',
    `check: ${NEXT} available (current ${RUNNING})`,
    'ask: user chose later',
  ]);
  assert.deepEqual(server.requests, ['/latest.json']);
});

test('an unreachable server gives the error line and the console warning, no dialog', async (t) => {
  const closed = await startUpdateServer(makeCertificate(makeTempDir()));
  const endpoint = closed.endpoint;
  await closed.close();
  const program = await start(t, { endpoint });
  await program.waitForLogLine(/^error: /);
  // The page's console messages reach the program's standard error.
  const warning = await waitFor(() => program.log().match(/CONSOLE WARN (\[updater\].*)/)?.[1], {
    what: 'the console warning',
  });
  assert.equal(findWindow('Update available'), undefined);
  await program.stop();
  const lines = program.updateLog();
  assert.equal(lines.length, 2, lines.join('\n'));
  assert.equal(lines[0], 'check: starting');
  assert.match(lines[1], /^error: could not reach the update server: /);
  assert.equal(warning, `[updater] update check skipped: ${lines[1].slice('error: '.length)}`);
  assert.equal(program.log().match(/CONSOLE WARN/g).length, 1, 'one warning');
});

test('a tampered package is refused and the program keeps its version', { skip: !canInstall && 'no build tree' }, async (t) => {
  const folder = installCopy(BUILD, 'tampered');
  const before = fs.readFileSync(path.join(folder, 'orvanta'));
  const pkg = packFolder(folder, path.join(work, 'tampered.tar.gz'));
  const signature = signPackage(key, pkg, NEXT);
  const tampered = Buffer.from(pkg);
  tampered[tampered.length - 20] ^= 0xff;
  server.offer({ version: NEXT, bytes: tampered, signature });
  const program = await start(t, { binary: path.join(folder, 'orvanta') });
  const pid = programPid(program);
  await program.waitForLogLine(`check: ${NEXT} available (current ${RUNNING})`);
  await answerDialog('Return');
  await program.waitForLogLine(/^error: /);
  assert.deepEqual(program.updateLog(), [
    'check: starting',
    `check: ${NEXT} available (current ${RUNNING})`,
    'ask: user chose update',
    'downloadAndInstall: starting',
    'error: signature verification failed: the signature does not match the package',
  ]);
  assert.equal(programPid(program), pid);
  assert.equal(fs.readlinkSync(`/proc/${pid}/exe`), path.join(folder, 'orvanta'));
  assert.ok(before.equals(fs.readFileSync(path.join(folder, 'orvanta'))), 'the program file is untouched');
  assert.deepEqual(fs.readdirSync(path.dirname(folder)), ['orvanta'], 'nothing left beside the program folder');
  assert.equal((await program.invoke('plugin:app|version')).value, RUNNING);
});

test('an accepted update is verified, installed, and the program restarts as the new version', {
  skip: !canInstall && 'no build tree',
}, async (t) => {
  const nextFolder = installNextVersion();
  const folder = installCopy(BUILD, 'accepted');
  const pkg = packFolder(nextFolder, path.join(work, 'next.tar.gz'));
  server.offer({ version: NEXT, bytes: pkg, signature: signPackage(key, pkg, NEXT) });
  server.requests.length = 0;

  const program = await start(t, { binary: path.join(folder, 'orvanta') });
  const pid = programPid(program);
  await program.waitForLogLine(`check: ${NEXT} available (current ${RUNNING})`);
  const oldHelpers = webkitChildren(pid);
  assert.ok(oldHelpers.length > 0, 'the web view runs in WebKit helper processes');
  await answerDialog('Return');
  await program.waitForLogLine('downloadAndInstall: complete — relaunching');

  // The same process now runs the installed new program, whose own update
  // check finds itself up to date.
  await program.waitForLogLine('check: starting', 2);
  await program.waitForLogLine('check: already up to date');
  assert.deepEqual(program.updateLog(), [
    'check: starting',
    `check: ${NEXT} available (current ${RUNNING})`,
    'ask: user chose update',
    'downloadAndInstall: starting',
    'downloadAndInstall: complete — relaunching',
    'check: starting',
    'check: already up to date',
  ]);
  assert.deepEqual(server.requests, ['/latest.json', '/orvanta.tar.gz', '/latest.json']);
  assert.equal(stat(pid)?.comm, 'orvanta');
  assert.equal(fs.readlinkSync(`/proc/${pid}/exe`), path.join(folder, 'orvanta'));
  assert.ok(
    fs.readFileSync(path.join(nextFolder, 'orvanta')).equals(fs.readFileSync(path.join(folder, 'orvanta'))),
    'the installed program is the new one',
  );
  assert.deepEqual(fs.readdirSync(path.dirname(folder)), ['orvanta'], 'the old folder is gone');
  for (const old of oldHelpers) assert.equal(stat(old), null, `old WebKit helper ${old} is gone (not even a zombie)`);
  // Standard error stays connected across the restart: both starts logged there.
  assert.equal(program.log().match(/registering shortcuts/g)?.length, 2);

  // The restarted program answers the new version to its page.
  const version = await versionFromRestartedProgram(pid);
  assert.equal(version, NEXT);
});

/** Attaches a second WebKitWebDriver to the restarted program's inspector
 *  server and asks its page for the app version. */
async function versionFromRestartedProgram(pid) {
  const environ = fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
  const target = environ.find((e) => e.startsWith('WEBKIT_INSPECTOR_SERVER='))?.split('=')[1];
  assert.ok(target, 'the program has an inspector server');
  const { spawn } = await import('node:child_process');
  const net = await import('node:net');
  const port = await new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const p = s.address().port;
      s.close(() => resolve(p));
    });
  });
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1', `--target=${target}`], { stdio: 'ignore' });
  try {
    const base = `http://127.0.0.1:${port}`;
    await waitFor(async () => (await fetch(`${base}/status`)).ok, { what: 'the second driver' });
    const session = await waitFor(async () => newSession(base, { 'webkitgtk:browserOptions': {} }), {
      timeout: 60000,
      what: 'a session on the restarted program',
    });
    await session.setTimeouts({ script: 30000 });
    const answer = await session.executeAsync(`
      const done = arguments[0];
      fetch('orvanta://ipc/' + encodeURIComponent('plugin:app|version'), { method: 'POST', body: '{}',
        headers: { 'Content-Type': 'application/json' } })
        .then((r) => r.json()).then(done, (e) => done(String(e)));`);
    await session.close();
    return answer;
  } finally {
    driver.kill('SIGTERM');
  }
}
