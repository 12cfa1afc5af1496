// Hostile files and servers on the real program: an update server that
// trickles its answer, a FIFO where the autostart entry should be, a store of
// 100,000 keys, leftovers of killed saves in a store's subfolder and in a
// pouchel, and a folder copy that fails midway. None may hold the program:
// captures still open, other stores still answer, and nothing is left behind
// that the program wrote (nor removed that it did not write).
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { makeTempDir, startProgram, waitFor } from './lib/program.mjs';
import { findWindow } from './lib/x11.mjs';
import { makeCertificate } from './lib/update_server.mjs';

// A pid that is surely gone: a child that has ended.
const GONE_PID = Number(execFileSync('sh', ['-c', 'sh -c "echo \\$\\$"'], { encoding: 'utf8' }).trim());
// A pid that surely runs, of this same user: this test process.
const LIVE_PID = process.pid;
// The update check's whole time limit for this program.
const CHECK_LIMIT_MS = 6000;

let program;
let dataHome;
let work;
let server;
const requests = [];

/**
 * An update server that answers 200 and then the record at two bytes a
 * second, for ever: the low-speed limit alone (a byte a second) never ends it.
 */
async function startTricklingServer(cert) {
  const record = JSON.stringify({ version: '0.11.20', notes: 'x'.repeat(4096), platforms: {} });
  const trickling = https.createServer({ key: cert.key, cert: cert.cert }, (req, res) => {
    requests.push(req.url);
    res.writeHead(200, { 'Content-Type': 'application/json' });
    let sent = 0;
    const timer = setInterval(() => {
      if (sent < record.length) res.write(record[sent++]);
    }, 500);
    res.on('close', () => clearInterval(timer));
  });
  await new Promise((resolve) => trickling.listen(0, '127.0.0.1', resolve));
  return trickling;
}

/** Calls `name` from the page `count` times at once; answers every answer with its time in ms. */
function manyCalls(name, args, count) {
  return program.session.executeAsync(
    `const [name, args, count, done] = arguments;
     const started = performance.now();
     const call = () => fetch('orvanta://ipc/' + encodeURIComponent(name), { method: 'POST',
       body: JSON.stringify(args), headers: { 'Content-Type': 'application/json' } })
       .then(async (r) => ({ status: r.status, value: await r.json(), ms: performance.now() - started }));
     window.__calls = Promise.all(Array.from({ length: count }, call));
     window.__callsDone = false;
     window.__calls.then(() => { window.__callsDone = true; });
     done(true);`,
    [name, args, count],
  );
}

/** The answers of the calls manyCalls started. */
function callsAnswered() {
  return program.session.executeAsync('const done = arguments[0]; window.__calls.then(done, (e) => done(String(e)));');
}

/** Opens the capture window and closes it again; answers whether the calls manyCalls started were still running. */
async function captureOpensAndCloses() {
  const opened = await program.invoke('open_capture_window', { mode: 'fullscreen' });
  assert.equal(opened.status, 200, JSON.stringify(opened));
  const stillRunning = !(await program.session.execute('return window.__callsDone;'));
  await waitFor(() => findWindow('Orvanta Capture')?.mapped, { what: 'the capture window shown' });
  assert.equal((await program.invoke('close_capture_window')).status, 200);
  await waitFor(() => findWindow('Orvanta Capture')?.mapped === false, { what: 'the capture window hidden' });
  return stillRunning;
}

const ok = async (name, args) => {
  const answer = await program.invoke(name, args);
  assert.equal(answer.status, 200, `${name}: ${JSON.stringify(answer.value)}`);
  return answer.value;
};

/** The leftovers of killed saves of `name` and the look-alikes beside them. */
function seedLeftovers(folder, name) {
  fs.mkdirSync(folder, { recursive: true });
  const gone = [`.${name}.tmp-${GONE_PID}-0`, `.${name}.tmp-${GONE_PID}-17`, `.${name}.tmp-${GONE_PID}`];
  const kept = [
    `.${name}.tmp-${LIVE_PID}-3`, // a save of a process that still runs
    `${name}.tmp-${GONE_PID}-1`, // the user's: no leading dot
    `.${name}.tmp-${GONE_PID}-1.old`, // the user's: more after the number
    `.${name}.tmp-x-1`, // the user's: no pid
  ];
  for (const file of [...gone, ...kept]) fs.writeFileSync(path.join(folder, file), 'half a save');
  fs.mkdirSync(path.join(folder, `.${name}.tmp-${GONE_PID}-9`)); // a folder is never the program's
  return [...kept, `.${name}.tmp-${GONE_PID}-9`].sort();
}

const temporaries = (folder) => fs.readdirSync(folder).filter((n) => n.includes('.tmp-')).sort();

describe('hostile files and servers', () => {
  before(async () => {
    work = makeTempDir('orvanta-hostile-files-');
    dataHome = path.join(work, 'data');
    const cert = makeCertificate(work);
    server = await startTricklingServer(cert);
    program = await startProgram({
      dataHome,
      env: {
        ORVANTA_UPDATE_ENDPOINT: `https://127.0.0.1:${server.address().port}/latest.json`,
        ORVANTA_UPDATE_CA_FILE: cert.certFile,
        ORVANTA_UPDATE_CHECK_TIMEOUT_MS: String(CHECK_LIMIT_MS),
        // The panel's own check waits; the test asks for its checks itself.
        ORVANTA_UPDATE_CHECK_DELAY_MS: '600000',
        XDG_CONFIG_HOME: path.join(work, 'config'),
      },
    });
  });
  after(async () => {
    try {
      await program?.stop();
    } finally {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      fs.rmSync(work, { recursive: true, force: true });
    }
  });

  test('an update server that trickles its record: every check fails clearly within the limit, captures open meanwhile', async () => {
    await program.use('main');
    await manyCalls('plugin:updater|check', {}, 12);
    await waitFor(() => requests.length > 0, { what: 'the update server asked' });
    assert.equal(await captureOpensAndCloses(), true, 'the capture window opened while the checks ran');
    const answers = await callsAnswered();
    for (const answer of answers) {
      assert.deepEqual([answer.status, answer.value], [400,
        `could not reach the update server: no complete answer within ${CHECK_LIMIT_MS / 1000} s`]);
      // Ended by the limit, not sooner and not much later (the bound above it
      // leaves room for a loaded machine; without a limit no answer came in 180 s).
      assert.ok(answer.ms > CHECK_LIMIT_MS - 500 && answer.ms < CHECK_LIMIT_MS + 15000, `answered after ${answer.ms} ms`);
    }
    assert.deepEqual(requests, ['/latest.json'], 'checks asked for at once share one fetch');
  });

  test('a FIFO where the autostart entry should be: is_enabled answers false, captures open meanwhile', async () => {
    await program.use('main');
    const folder = path.join(work, 'config', 'autostart');
    fs.mkdirSync(folder, { recursive: true });
    const entry = path.join(folder, 'io.orvanta.app.desktop');
    execFileSync('mkfifo', [entry]);
    await manyCalls('plugin:autostart|is_enabled', {}, 11);
    await captureOpensAndCloses();
    const answers = await callsAnswered();
    assert.deepEqual(answers.map((a) => [a.status, a.value]), Array(11).fill([200, false]));
    assert.ok(fs.statSync(entry).isFIFO(), 'the FIFO was left alone');
    fs.rmSync(entry);
  });

  test('a store of 100,000 keys loads whole, and other stores are not held meanwhile', async () => {
    await program.use('main');
    const keys = 100000;
    const big = {};
    for (let i = 0; i < keys; i++) big[`key-${i}`] = { text: `value ${i} `.padEnd(120, 'x'), n: i };
    fs.writeFileSync(path.join(program.dataDir, 'big.json'), JSON.stringify(big, null, 2));
    const options = { autoSave: false, defaults: {} };
    const small = await ok('plugin:store|load', { path: 'small.json', options });
    await ok('plugin:store|set', { rid: small, key: 'k', value: 1 });

    const seen = await program.session.executeAsync(
      `const [small, options, done] = arguments;
       const call = (name, args) => fetch('orvanta://ipc/' + encodeURIComponent(name), { method: 'POST',
         body: JSON.stringify(args), headers: { 'Content-Type': 'application/json' } })
         .then(async (r) => ({ status: r.status, value: await r.json() }));
       const order = [];
       const load = call('plugin:store|load', { path: 'big.json', options }).then((a) => { order.push('big'); return a; });
       // Sent after the load, without waiting: another store is not held by it.
       const other = call('plugin:store|set', { rid: small, key: 'k', value: 2 })
         .then(() => call('plugin:store|save', { rid: small }))
         .then((a) => { order.push('small'); return a; });
       Promise.all([load, other]).then(([l, o]) => done({ load: l, other: o, order }), (e) => done(String(e)));`,
      [small, options],
    );
    assert.equal(seen.load.status, 200, JSON.stringify(seen.load));
    assert.equal(seen.other.status, 200, JSON.stringify(seen.other));
    assert.deepEqual(seen.order, ['small', 'big'], 'the other store answered while the big one loaded');
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(program.dataDir, 'small.json'), 'utf8')), { k: 2 });

    const rid = seen.load.value;
    assert.equal(await ok('plugin:store|length', { rid }), keys);
    assert.deepEqual(await ok('plugin:store|get', { rid, key: `key-${keys - 1}` }), [big[`key-${keys - 1}`], true]);
    const listed = await ok('plugin:store|keys', { rid });
    assert.equal(listed.length, keys);
    assert.deepEqual([listed[0], listed[keys - 1]], ['key-0', `key-${keys - 1}`], 'the keys in their order');
    assert.equal(await ok('plugin:store|delete', { rid, key: 'key-0' }), true);
    assert.deepEqual(await ok('plugin:store|get', { rid, key: 'key-1' }), [big['key-1'], true]);
    assert.deepEqual(await ok('plugin:store|get', { rid, key: 'key-0' }), [null, false]);
  });

  test('leftovers of killed saves go from a store subfolder and a pouchel; a live save and look-alikes stay', async () => {
    await program.use('main');
    const cases = [
      {
        what: 'a store in a subfolder, when it is loaded',
        folder: path.join(program.dataDir, 'sub', 'deeper'),
        name: 's.json',
        save: () => ok('plugin:store|load', { path: 'sub/deeper/s.json', options: { autoSave: false, defaults: {} } }),
        log: `[store] removed 3 temporary file(s) left by an interrupted save in ${path.join(program.dataDir, 'sub', 'deeper')}`,
      },
      {
        what: 'a pouchel, when a note is saved into it',
        folder: path.join(work, 'places', 'notes'),
        name: 'today.txt',
        save: () => ok('save_text_to_folder', { folderPath: path.join(work, 'places', 'notes'), filename: 'today', content: 'hi' }),
        log: `[files] removed 3 temporary file(s) left by an interrupted save in ${path.join(work, 'places', 'notes')}`,
      },
      {
        what: 'a pouchel, when a file is copied into it',
        folder: path.join(work, 'places', 'drop'),
        name: 'report.txt',
        save: () => ok('copy_item_to_folder', { source: path.join(work, 'report.txt'), destFolder: path.join(work, 'places', 'drop') }),
        log: `[files] removed 3 temporary file(s) left by an interrupted save in ${path.join(work, 'places', 'drop')}`,
      },
    ];
    fs.writeFileSync(path.join(work, 'report.txt'), 'a report');
    for (const c of cases) {
      const kept = seedLeftovers(c.folder, c.name);
      await c.save();
      assert.deepEqual(temporaries(c.folder), kept, c.what);
      await program.waitForLog(c.log);
    }
  });

  test('a folder copy that fails midway leaves nothing behind', async () => {
    await program.use('main');
    const source = path.join(work, 'album');
    for (const file of ['a.txt', 'b/b.txt', 'b/c/c.txt', 'd/d.txt', 'z.txt']) {
      fs.mkdirSync(path.dirname(path.join(source, file)), { recursive: true });
      fs.writeFileSync(path.join(source, file), `the file ${file}`);
    }
    execFileSync('mkfifo', [path.join(source, 'b', 'c', 'pipe')]);
    const dest = path.join(work, 'places', 'copies');
    fs.mkdirSync(path.join(dest, 'album'), { recursive: true });
    fs.writeFileSync(path.join(dest, 'album', 'theirs.txt'), 'theirs');

    const answer = await program.invoke('copy_item_to_folder', { source, destFolder: dest });
    assert.deepEqual([answer.status, answer.value],
      [400, 'the source path is neither a regular file nor a symlink to a regular file']);
    assert.deepEqual(fs.readdirSync(dest), ['album'], 'no "album (1)" is left');
    assert.deepEqual(fs.readdirSync(path.join(dest, 'album')), ['theirs.txt']);
    assert.equal(fs.readFileSync(path.join(source, 'b', 'c', 'c.txt'), 'utf8'), 'the file b/c/c.txt');
  });
});
