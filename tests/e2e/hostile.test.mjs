// Hostile input on the real program: values nested far too deep, FIFOs and
// folders where files should be, links and "../" in names, a drop onto a
// taken name, a 2 GiB sparse copy, a terminal command printing 3 MB, a
// capture window whose page cannot answer, leftovers of a killed save, and
// update records and packages that lie. Nothing may crash, hang, write where
// it should not, or replace what it should not.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { makeTempDir, sleep, startProgram, tool, waitFor } from './lib/program.mjs';
import {
  focusPanel,
  glide,
  moveTo,
  pointerClick,
  press,
  screenPoint,
  seedRecord,
  texts,
  typeText,
  visibleWindow,
  waitForElements,
} from './lib/panel.mjs';
import { findWindow, pressKeys, run } from './lib/x11.mjs';
import { waitForBindings } from './lib/bindings.mjs';
import { makeCertificate, makeSigningKey, signPackage, startUpdateServer } from './lib/update_server.mjs';

let program;
let dataHome;
let places;
// A pid that is surely gone: a child that has ended.
const GONE_PID = Number(execFileSync('sh', ['-c', 'sh -c "echo \\$\\$"'], { encoding: 'utf8' }).trim());

// The update tests start programs of their own: only one runs per display,
// so this one stops before they begin.
describe('against one running program', () => {
  before(async () => {
    dataHome = makeTempDir('orvanta-hostile-');
    places = path.join(dataHome, 'places');
    fs.mkdirSync(path.join(places, 'drop'), { recursive: true });
    fs.writeFileSync(path.join(places, 'drop', 'report.txt'), 'the one already there\n');
    seedRecord(dataHome, {
      showTerminal: true,
      pouchels: [{ id: 'drop1', name: 'drop', path: path.join(places, 'drop') }],
      activePouchelId: 'drop1',
    });
    // What a save killed between writing and renaming leaves behind.
    fs.writeFileSync(path.join(dataHome, 'io.orvanta.app', `.orvanta.json.tmp-${GONE_PID}`), 'half a record');
    program = await startProgram({ dataHome });
    await waitForBindings(program);
  });
  after(async () => {
    await program?.stop();
    fs.rmSync(dataHome, { recursive: true, force: true });
  });

  /**
   * Sends `first` and, right after it, `second` from the page; answers both
   * answers and the order they came in.
   */
  function twoCalls(first, second) {
    return program.session.executeAsync(
      `const [first, second, done] = arguments;
       const call = ([name, args]) => fetch('orvanta://ipc/' + encodeURIComponent(name), { method: 'POST',
         body: JSON.stringify(args), headers: { 'Content-Type': 'application/json' } })
         .then(async (r) => ({ status: r.status, value: await r.json() }));
       const order = [];
       const a = call(first).then((v) => { order.push('first'); return v; });
       const b = call(second).then((v) => { order.push('second'); return v; });
       Promise.all([a, b]).then(([x, y]) => done({ first: x, second: y, order }), (e) => done(String(e)));`,
      [first, second],
    );
  }

  /** A call whose body holds `value` nested `depth` arrays deep, built in the page. */
  function deepCall(name, before, depth, afterText = '}') {
    return program.session.executeAsync(
      `const [name, before, depth, after, done] = arguments;
       const body = before + '['.repeat(depth) + ']'.repeat(depth) + after;
       fetch('orvanta://ipc/' + encodeURIComponent(name), { method: 'POST', body,
         headers: { 'Content-Type': 'application/json' } })
         .then(async (r) => done({ status: r.status, value: await r.json() }), (e) => done(String(e)));`,
      [name, before, depth, afterText],
    );
  }

  const ok = async (name, args) => {
    const answer = await program.invoke(name, args);
    assert.equal(answer.status, 200, `${name}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  };

  test('left-over temporary files of a killed save are removed at the next start', async () => {
    await program.waitForLog('[store] removed 1 temporary file(s) left by an interrupted save');
    assert.deepEqual(
      fs.readdirSync(program.dataDir).filter((n) => n.includes('.tmp-')),
      [],
    );
  });

  test('values nested too deep are refused in every body and the program keeps serving', async () => {
    await program.use('main');
    const rid = await ok('plugin:store|load', { path: 'deep.json', options: { autoSave: false, defaults: {} } });
    const refused = 'invalid IPC body: nested deeper than 512 levels';
    const cases = [
      ['plugin:store|set', `{"rid": ${rid}, "key": "k", "value": `, 100000],
      ['plugin:store|set', `{"rid": ${rid}, "key": "k", "value": `, 513],
      ['plugin:event|emit', '{"event": "deep", "payload": ', 100000],
      ['path_exists', '{"path": "/", "extra": ', 200000],
    ];
    for (const [name, head, depth] of cases) {
      assert.deepEqual(await deepCall(name, head, depth), { status: 400, value: refused }, `${name} ${depth}`);
    }
    // As deep as the limit allows is fine, and comes back whole.
    assert.equal((await deepCall('plugin:store|set', `{"rid": ${rid}, "key": "k", "value": `, 511)).status, 200);
    const [value, exists] = await ok('plugin:store|get', { rid, key: 'k' });
    assert.equal(exists, true);
    assert.equal(JSON.stringify(value).length, 2 * 511);
    assert.equal(await ok('path_exists', { path: '/' }), true);
  });

  test('a large body holds back only the later calls of its own kind', async () => {
    await program.use('main');
    const rid = await ok('plugin:store|load', { path: 'large.json', options: { autoSave: false, defaults: {} } });
    const seen = await program.session.executeAsync(
      `const [rid, done] = arguments;
       const call = (name, args) => fetch('orvanta://ipc/' + encodeURIComponent(name), { method: 'POST',
         body: JSON.stringify(args), headers: { 'Content-Type': 'application/json' } }).then((r) => r.json());
       const order = [];
       const big = 'x'.repeat(64 << 20);
       const set = call('plugin:store|set', { rid, key: 'big', value: big }).then(() => order.push('set'));
       // Sent after the set, without waiting: the store's get still sees it.
       const get = call('plugin:store|get', { rid, key: 'big' }).then(([v]) => order.push('get ' + v.length));
       const other = call('is_directory', { path: '/' }).then(() => order.push('other'));
       Promise.all([set, get, other]).then(() => done(order), (e) => done(String(e)));`,
      [rid],
    );
    assert.equal(seen.indexOf('other'), 0, `another command is not held back: ${seen}`);
    assert.deepEqual(seen.slice(1), ['set', `get ${64 << 20}`]);
  });

  test('store paths: FIFOs and folders are refused without blocking or moving; links out and NUL too', async () => {
    await program.use('main');
    const data = program.dataDir;
    const outside = path.join(dataHome, 'outside');
    fs.mkdirSync(outside, { recursive: true });
    fs.writeFileSync(path.join(outside, 'secret.json'), '{"secret": 1}');
    execFileSync('mkfifo', [path.join(data, 'fifo.json')]);
    fs.symlinkSync(outside, path.join(data, 'out'));
    fs.symlinkSync(path.join(outside, 'secret.json'), path.join(data, 'link.json'));
    const options = { autoSave: false, defaults: {} };

    // A FIFO: refused at once. A second store call right after it is answered
    // too, so the store's own thread is not stuck on the FIFO.
    const both = await twoCalls(
      ['plugin:store|load', { path: 'fifo.json', options }],
      ['plugin:store|load', { path: 'orvanta.json', options }],
    );
    assert.deepEqual(both.first, {
      status: 400,
      value: `cannot open the store: ${path.join(data, 'fifo.json')} is not a regular file`,
    });
    assert.equal(both.second.status, 200);
    assert.ok(fs.statSync(path.join(data, 'fifo.json')).isFIFO());

    const refusals = [
      ['webview', `cannot open the store: ${path.join(data, 'webview')} is a folder`],
      ['out/secret.json', 'invalid store path "out/secret.json": it must name a file inside the data folder'],
      ['link.json', 'invalid store path "link.json": it must name a file inside the data folder'],
      ['../outside/secret.json', 'invalid store path "../outside/secret.json": it must stay inside the data folder'],
      ['x\u0000y.json', 'invalid store path "x\\u0000y.json": it holds a NUL character'],
    ];
    for (const [relative, error] of refusals) {
      assert.deepEqual(await program.invoke('plugin:store|load', { path: relative, options }).then((a) => [a.status, a.value]),
        [400, error], relative);
    }
    // The folder was not moved aside (WebKit keeps its data there).
    assert.ok(fs.statSync(path.join(data, 'webview')).isDirectory());
    assert.deepEqual(fs.readdirSync(data).filter((n) => n.includes('corrupt')), []);
    assert.equal(fs.readFileSync(path.join(outside, 'secret.json'), 'utf8'), '{"secret": 1}');

    // Two spellings of one file are one store.
    const a = await ok('plugin:store|load', { path: 'orvanta.json', options });
    const b = await ok('plugin:store|load', { path: './orvanta.json', options });
    assert.equal(a, b);
  });

  test('saves: a FIFO at the name is refused at once, a link is replaced, names are one component', async (t) => {
    await program.use('main');
    const folder = path.join(places, 'saves');
    const outside = path.join(dataHome, 'outside-saves');
    fs.mkdirSync(folder, { recursive: true });
    fs.mkdirSync(outside, { recursive: true });
    fs.writeFileSync(path.join(outside, 'target.txt'), 'theirs');
    fs.symlinkSync(path.join(outside, 'target.txt'), path.join(folder, 'notes.txt'));
    execFileSync('mkfifo', [path.join(folder, 'pipe.txt')]);
    // A reader that holds the FIFO open and never reads: a write into it
    // would fill the pipe and wait for ever.
    const reader = spawn('sh', ['-c', `exec 3< '${path.join(folder, 'pipe.txt')}'; sleep 60`], { stdio: 'ignore' });
    t.after(() => reader.kill());

    const both = await twoCalls(
      ['save_text_to_folder', { folderPath: folder, filename: 'pipe', content: 'x'.repeat(1 << 20) }],
      ['path_exists', { path: folder }],
    );
    assert.deepEqual(both.first, { status: 400, value: 'Write failed: pipe.txt is not a regular file' });
    assert.deepEqual(both.second, { status: 200, value: true });

    assert.equal(await ok('save_text_to_folder', { folderPath: folder, filename: 'notes', content: 'ours' }), null);
    assert.equal(fs.lstatSync(path.join(folder, 'notes.txt')).isSymbolicLink(), false);
    assert.equal(fs.readFileSync(path.join(folder, 'notes.txt'), 'utf8'), 'ours');
    assert.equal(fs.readFileSync(path.join(outside, 'target.txt'), 'utf8'), 'theirs');

    const png = Buffer.from('not really a png').toString('base64');
    const names = [
      ['save_text_to_folder', { folderPath: folder, filename: '../escaped', content: 'x' },
        'Invalid name "../escaped.txt": it must be one name, without "/"'],
      ['save_image_to_folder', { folderPath: folder, filename: 'a/b', base64Data: png },
        'Invalid name "a/b.png": it must be one name, without "/"'],
      ['save_image_unique', { folderPath: folder, filename: '../../up', base64Data: png },
        'Invalid name "../../up.png": it must be one name, without "/"'],
      ['save_text_to_folder', { folderPath: folder, filename: 'two\nlines', content: 'x' },
        'Invalid name "two\\nlines.txt": it holds a control character'],
      ['save_text_to_folder', { folderPath: folder, filename: '', content: 'x', extension: '' },
        'Invalid name ".": it names a folder itself, not an item in it'],
    ];
    for (const [name, args, error] of names) {
      const answer = await program.invoke(name, args);
      assert.deepEqual([answer.status, answer.value], [400, error], `${name} ${args.filename}`);
    }
    assert.deepEqual(fs.readdirSync(folder).sort(), ['notes.txt', 'pipe.txt']);
    assert.equal(fs.existsSync(path.join(places, 'escaped.txt')), false);
    assert.equal(fs.existsSync(path.join(places, 'up.png')), false);
  });

  test('a 2 GiB sparse copy stays sparse and other calls are answered meanwhile', async (t) => {
    await program.use('main');
    const source = path.join(dataHome, 'sparse.bin');
    const dest = path.join(places, 'big');
    fs.mkdirSync(dest, { recursive: true });
    t.after(() => fs.rmSync(source, { force: true }));
    // 2 GiB long, 256 MiB of it data in 1 MiB pieces, the rest holes.
    const fd = fs.openSync(source, 'w');
    const piece = Buffer.alloc(1 << 20, 0x5a);
    for (let i = 0; i < 256; i++) fs.writeSync(fd, piece, 0, piece.length, i * (8 << 20));
    fs.ftruncateSync(fd, 2 ** 31);
    fs.closeSync(fd);

    const both = await twoCalls(['copy_item_to_folder', { source, destFolder: dest }], ['path_exists', { path: dest }]);
    assert.deepEqual(both.first, { status: 200, value: 'sparse.bin' });
    assert.deepEqual(both.second, { status: 200, value: true });
    assert.deepEqual(both.order, ['second', 'first'], 'the other call was answered while the copy ran');
    const copy = fs.statSync(path.join(dest, 'sparse.bin'));
    const original = fs.statSync(source);
    assert.equal(copy.size, 2 ** 31);
    assert.ok(copy.blocks <= original.blocks + 2048, `the copy holds ${copy.blocks * 512} bytes, the source ${original.blocks * 512}`);
    const check = fs.openSync(path.join(dest, 'sparse.bin'), 'r');
    const back = Buffer.alloc(16);
    fs.readSync(check, back, 0, 16, 255 * (8 << 20));
    fs.closeSync(check);
    assert.ok(back.equals(Buffer.alloc(16, 0x5a)));
    fs.rmSync(path.join(dest, 'sparse.bin'));
  });

  /** Starts a program offering `paths` for dragging; answers the centre of its window. */
  async function dragSource(t, title, paths) {
    const source = spawn(tool('drag_source'), [title, '300', '300', ...paths], { stdio: 'ignore' });
    t.after(() => source.kill());
    const id = await waitFor(() => visibleWindow(title), { what: `the window ${title}` });
    const geometry = run('xdotool', ['getwindowgeometry', '--shell', id]);
    const field = (k) => Number(geometry.match(new RegExp(`${k}=(\\d+)`))[1]);
    return { x: field('X') + Math.round(field('WIDTH') / 2), y: field('Y') + Math.round(field('HEIGHT') / 2) };
  }

  test('a file dropped onto a pouchel that holds one of that name is copied beside it', async (t) => {
    await program.use('main');
    const outside = path.join(dataHome, 'outside-drop');
    fs.mkdirSync(outside, { recursive: true });
    fs.writeFileSync(path.join(outside, 'report.txt'), 'the dropped one\n');
    const target = await screenPoint(program, '[data-testid=pouchel-row][data-pouchel-id="drop1"]');
    const start = await dragSource(t, 'orvanta-drag-taken', [path.join(outside, 'report.txt')]);
    await moveTo(start);
    run('xdotool', ['mousedown', '1']);
    const away = { x: start.x + 40, y: start.y };
    await glide(start, away, 4);
    await glide(away, target, 24);
    await sleep(150);
    run('xdotool', ['mouseup', '1']);

    const folder = path.join(places, 'drop');
    await waitFor(() => fs.existsSync(path.join(folder, 'report (1).txt')), { what: 'the copy under a free name' });
    assert.equal(fs.readFileSync(path.join(folder, 'report.txt'), 'utf8'), 'the one already there\n');
    assert.equal(fs.readFileSync(path.join(folder, 'report (1).txt'), 'utf8'), 'the dropped one\n');
  });

  test('a command printing 3 MB is shown (its end), and the panel stays live', async () => {
    await program.use('main');
    await focusPanel(program);
    const input = '[data-testid=terminal-input]';
    await waitForElements(program, input);
    await pointerClick(program, input);
    typeText('yes | head -c 3000000');
    press('Return');
    // The answer is drawn: the running line goes, the notice of what is not
    // kept comes, and the last line of the output is there.
    await waitFor(
      async () => (await program.session.findAll('[data-testid=terminal-running]')).length === 0 &&
        (await texts(program, '[data-testid=terminal-dropped]')).length === 1,
      { timeout: 60000, what: 'the 3 MB output drawn' },
    );
    const [notice] = await texts(program, '[data-testid=terminal-dropped]');
    assert.match(notice, /^… \d+ earlier lines not kept$/);
    const shown = await program.session.execute(
      `const lines = document.querySelectorAll('[data-testid=terminal-line]');
       return { count: lines.length, last: lines[lines.length - 1].textContent };`,
    );
    assert.equal(shown.count, 5000);
    assert.equal(shown.last, 'y');

    // The next command still runs and answers.
    await pointerClick(program, input);
    typeText('seq 1 30000');
    press('Return');
    await waitFor(
      async () => (await program.session.execute(
        `const lines = document.querySelectorAll('[data-testid=terminal-line][data-line-type=output]');
         return lines.length > 0 && lines[lines.length - 1].textContent === '30000';`,
      )),
      { timeout: 60000, what: 'seq 1 30000 drawn' },
    );
  });

  test('Escape closes the capture window while every page is too busy to answer', async () => {
    await program.use('main');
    await focusPanel(program);
    // All web views share one web process: a page that computes holds them all.
    await program.session.executeAsync(
      `const done = arguments[0];
       setTimeout(() => { const end = Date.now() + 30000; while (Date.now() < end) {} }, 50);
       done(true);`,
    );
    await sleep(500);
    pressKeys('shift+F3'); // fullscreen capture in the editor style
    await waitFor(() => findWindow('Orvanta Capture')?.mapped, { what: 'the capture window shown', timeout: 15000 });
    await sleep(300);
    run('xdotool', ['key', 'Escape']);
    await program.waitForLog('[framework] the page of "capture" did not answer Escape within 2000 ms; closing the window');
    await waitFor(() => findWindow('Orvanta Capture')?.mapped === false, { what: 'the capture window hidden', timeout: 15000 });
    // Once the page is free again, the program goes on as before.
    await waitFor(async () => (await program.invoke('path_exists', { path: '/' })).value === true, {
      timeout: 60000,
      what: 'the page answering again',
    });
  });
});

// ---- update records and packages that lie ------------------------------------

const RUNNING = '0.11.19';
const NEXT = '0.11.20';
const FLOW_TIMEOUT = 40000;

/** Starts the program against an update endpoint with its own update log. */
async function startUpdating(endpoint, env = {}) {
  const home = makeTempDir('orvanta-hostile-update-');
  const started = await startProgram({
    dataHome: home,
    env: { ORVANTA_UPDATE_ENDPOINT: endpoint, TMPDIR: home, ...env },
  });
  started.updateLog = () => {
    const file = path.join(home, 'orvanta-updater.log');
    return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => l.replace(/^\[\d+\] /, '')) : [];
  };
  started.waitForUpdateLine = (match) =>
    waitFor(() => started.updateLog().some((l) => (typeof match === 'string' ? l === match : match.test(l))), {
      timeout: FLOW_TIMEOUT,
      what: `update log line ${match}`,
    });
  started.cleanUp = async () => {
    await started.stop();
    fs.rmSync(home, { recursive: true, force: true });
  };
  return started;
}

test('an update record nested 200,000 deep is refused before any signature is looked at', async () => {
  const work = makeTempDir('orvanta-hostile-cert-');
  const cert = makeCertificate(work);
  const deep = `{"version": "${NEXT}", "platforms": {}, "extra": ${'['.repeat(200000)}${']'.repeat(200000)}}`;
  const server = https.createServer({ key: cert.key, cert: cert.cert }, (req, res) => {
    res.writeHead(200, { 'Content-Type': 'application/json' }).end(deep);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const updating = await startUpdating(`https://127.0.0.1:${server.address().port}/latest.json`, {
    ORVANTA_UPDATE_CA_FILE: cert.certFile,
  });
  try {
    await updating.waitForUpdateLine(/^error: /);
    assert.deepEqual(updating.updateLog(), ['check: starting', 'error: invalid release record: nested deeper than 512 levels']);
    assert.equal((await updating.invoke('path_exists', { path: '/' })).value, true, 'the program lives on');
  } finally {
    // The server goes whatever the clean-up meets: an open one keeps the
    // test process alive.
    try {
      await updating.cleanUp();
    } finally {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      fs.rmSync(work, { recursive: true, force: true });
    }
  }
});

test('a package whose signature names another version is refused', async () => {
  const work = makeTempDir('orvanta-hostile-sign-');
  const cert = makeCertificate(work);
  const key = makeSigningKey();
  const server = await startUpdateServer(cert);
  const pkg = Buffer.from('an older release, signed when it was current');
  server.offer({ version: NEXT, bytes: pkg, signature: signPackage(key, pkg, '0.11.18') });
  const updating = await startUpdating(server.endpoint, {
    ORVANTA_UPDATE_PUBKEY: key.setting,
    ORVANTA_UPDATE_CA_FILE: cert.certFile,
  });
  try {
    await updating.waitForUpdateLine(`check: ${NEXT} available (current ${RUNNING})`);
    const dialog = await waitFor(() => findWindow('Update available'), { timeout: FLOW_TIMEOUT, what: 'the ask dialog' });
    run('xdotool', ['windowactivate', '--sync', dialog.id]);
    await sleep(300);
    run('xdotool', ['key', 'Return']);
    await updating.waitForUpdateLine(/^error: /);
    assert.deepEqual(updating.updateLog().slice(-2), [
      'downloadAndInstall: starting',
      `error: signature verification failed: the package is signed as version 0.11.18, not as the offered version ${NEXT}`,
    ]);
    assert.deepEqual(server.requests, ['/latest.json', '/orvanta.tar.gz']);
  } finally {
    try {
      await updating.cleanUp();
    } finally {
      await server.close();
      fs.rmSync(work, { recursive: true, force: true });
    }
  }
});
