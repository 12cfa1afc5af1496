#!/usr/bin/env bash
# Times scroll captures of a 7000 px page in real programs (GTK 3, WebKitGTK,
# xterm) at region heights 300 and 700, on a private X screen: seconds per
# 1000 px, frames kept, row-exact or not.
#   RUNS=3 scripts/bench-scroll.sh
#   scripts/bench-scroll.sh --vs /path/to/other/orvanta   # that program ("before") and this one ("after"), in one run
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
export ORVANTA_BIN=${ORVANTA_BIN:-$build/src/orvanta}
if [ "${1:-}" = --vs ]; then
  [ -x "${2:-}" ] || { echo "usage: $0 [--vs <other orvanta binary>]" >&2; exit 2; }
  export BENCH_BINARIES="before=$2 after=$ORVANTA_BIN"
fi
"$here/scripts/xsession.sh" -- node "$here/bench/scroll/scroll_capture_bench.mjs"
