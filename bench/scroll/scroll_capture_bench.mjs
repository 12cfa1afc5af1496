// Seconds per 1000 px to scroll-capture a 7000 px page in real programs (the
// GTK 3, WebKitGTK and xterm targets of the end-to-end tests), made as a user
// makes it, at region heights 300 and 700; with the frames kept, the clicks
// per step and whether the result is the page row for row. Each case runs
// `RUNS` times (default 3) and reports the median.
//
// BENCH_BINARIES="before=/path/to/orvanta after=/path/to/orvanta" compares
// programs in one run: every round runs each program over every case in
// turn, so both see the same machine load; the last column is the ratio of
// each program's median to the first one's. Without it ORVANTA_BIN alone is
// measured. BENCH_TARGETS (a regex, default all) picks targets by name. The
// result and log of a run that is not row-exact are kept in SHOT_DIR.
//   scripts/xsession.sh -- node bench/scroll/scroll_capture_bench.mjs
import fs from 'node:fs';
import path from 'node:path';
import { BINARY, SHOT_DIR, startProgram } from '../../tests/e2e/lib/program.mjs';
import { gtkTarget, webTarget, xtermTarget } from '../../tests/e2e/lib/targets.mjs';
import { compareWithTruth, scrollCaptureAsUser } from '../../tests/e2e/lib/scroll_user.mjs';
import { waitForBindings } from '../../tests/e2e/lib/bindings.mjs';

const RUNS = Number(process.env.RUNS ?? 3);
const PAGE = 7000;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const binaries = (process.env.BENCH_BINARIES ?? `current=${BINARY}`)
  .split(/\s+/)
  .filter(Boolean)
  .map((pair) => {
    const at = pair.indexOf('=');
    return { name: pair.slice(0, at), binary: pair.slice(at + 1) };
  });
const only = new RegExp(process.env.BENCH_TARGETS ?? '.');

// xterm's lines are about 19 px: 368 lines and the cursor's make 7000 px.
const TARGETS = [
  ['GTK 3', () => gtkTarget({ page: PAGE, view: 760 }), (t, h) => ({ x: t.origin.x + 20, y: t.origin.y + 30, w: t.width - 40, h })],
  ['WebKitGTK', () => webTarget({ page: PAGE, view: 760 }), (t, h) => ({ x: t.origin.x + 20, y: t.origin.y + 30, w: t.width - 40, h })],
  ['xterm', () => xtermTarget({ lines: 368, rows: 43 }), (t, h) => ({ x: t.origin.x, y: t.origin.y + Math.floor((t.view - h) / 2), w: t.width, h })],
].filter(([name]) => only.test(name));
const CASES = TARGETS.flatMap(([name, start, region]) => [300, 700].map((height) => ({ name, start, region, height })));

// results[case][binary] = [{ perK, frames, clicks, exact }]
const results = CASES.map(() => binaries.map(() => []));
for (let round = 0; round < RUNS; round++) {
  for (const [b, { binary }] of binaries.entries()) {
    const program = await startProgram({ binary });
    try {
      await waitForBindings(program);
      for (const [c, { name, start, region: regionOf, height }] of CASES.entries()) {
        const t = await start();
        try {
          const region = regionOf(t, height);
          const run = await scrollCaptureAsUser(program, region);
          const check = compareWithTruth(run.image, t, region);
          const frames = Number(run.log.match(/loop exit — (\d+) frames/)?.[1] ?? 0);
          const clicks = [...run.log.matchAll(/(\d+) clicks moved/g)].map((m) => Number(m[1]));
          const exact = check.bad.length === 0 && check.height === check.wantHeight;
          results[c][b].push({ perK: (run.seconds * 1000) / check.wantHeight, frames, clicks: clicks.length > 1 ? median(clicks.slice(1)) : clicks[0] ?? 0, exact });
          if (!exact) {
            const stem = path.join(SHOT_DIR, `bench-${name}-${height}-${binaries[b].name}-${round}`.replace(/[^\w/.-]+/g, '-'));
            fs.mkdirSync(SHOT_DIR, { recursive: true });
            fs.writeFileSync(`${stem}.png`, run.png);
            fs.writeFileSync(`${stem}.log`, `${check.segments.join(', ')}\n${run.log}`);
          }
        } finally {
          await t.stop();
        }
      }
    } finally {
      await program.stop();
    }
  }
}

console.log(`scroll capture of a ${PAGE} px page, median of ${RUNS} runs; s/1000px: seconds from the end of the drag to the stitched image per 1000 px of page`);
console.log('target     region  program  s/1000px (runs)              frames  clicks/step  row-exact  ratio');
for (const [c, { name, height }] of CASES.entries()) {
  const first = median(results[c][0].map((r) => r.perK));
  for (const [b, { name: program }] of binaries.entries()) {
    const runs = results[c][b];
    const perK = median(runs.map((r) => r.perK));
    console.log(
      [
        name.padEnd(10),
        String(height).padStart(6),
        program.padEnd(8),
        `${perK.toFixed(2).padStart(6)} (${runs.map((r) => r.perK.toFixed(2)).join(' ')})`.padEnd(28),
        String(median(runs.map((r) => r.frames))).padStart(6),
        String(median(runs.map((r) => r.clicks))).padStart(11),
        `${runs.filter((r) => r.exact).length}/${runs.length}`.padStart(9),
        (perK / first).toFixed(2).padStart(6),
      ].join('  '),
    );
  }
}
