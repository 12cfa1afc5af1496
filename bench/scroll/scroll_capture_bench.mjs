// Seconds to scroll-capture a 7000 px page in real programs (the GTK 3 and
// WebKitGTK targets of the end-to-end tests), made as a user makes it, at
// region heights 300 and 700; with the frames kept and the clicks per step.
// Each case runs `RUNS` times (default 3) and reports the median.
//   scripts/xsession.sh -- node bench/scroll/scroll_capture_bench.mjs
import { startProgram } from '../../tests/e2e/lib/program.mjs';
import { gtkTarget, webTarget } from '../../tests/e2e/lib/targets.mjs';
import { scrollCaptureAsUser } from '../../tests/e2e/lib/scroll_user.mjs';
import { waitForBindings } from '../../tests/e2e/lib/bindings.mjs';

const RUNS = Number(process.env.RUNS ?? 3);
const PAGE = 7000;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const program = await startProgram();
await waitForBindings(program);
console.log('target     region  seconds (median of %d)  frames  clicks per step  rows', RUNS);
try {
  for (const [name, start] of [
    ['GTK 3', () => gtkTarget({ page: PAGE, view: 760 })],
    ['WebKitGTK', () => webTarget({ page: PAGE, view: 760 })],
  ]) {
    for (const height of [300, 700]) {
      const seconds = [];
      let summary = '';
      for (let i = 0; i < RUNS; i++) {
        const t = await start();
        try {
          const region = { x: t.origin.x + 20, y: t.origin.y + 30, w: t.width - 40, h: height };
          const run = await scrollCaptureAsUser(program, region);
          seconds.push(run.seconds);
          const frames = run.log.match(/done: (\d+) parts → \d+x(\d+)/);
          const clicks = [...run.log.matchAll(/(\d+) clicks moved (\d+)px/g)].map((m) => `${m[1]}`);
          const common = median(clicks.slice(1).map(Number));
          summary = `${frames[1].padStart(6)}  ${`${common} (${clicks.length} steps)`.padEnd(15)}  ${frames[2]}`;
        } finally {
          await t.stop();
        }
      }
      console.log(`${name.padEnd(10)} ${String(height).padStart(6)}  ${median(seconds).toFixed(2).padStart(7)} (${seconds.map((s) => s.toFixed(2)).join(' ')})  ${summary}`);
    }
  }
} finally {
  await program.stop();
}
