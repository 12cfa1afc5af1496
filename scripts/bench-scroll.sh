#!/usr/bin/env bash
# Times scroll captures of a 7000 px page in real programs (GTK 3, WebKitGTK)
# at region heights 300 and 700, on a private X screen.
#   RUNS=3 scripts/bench-scroll.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
export ORVANTA_BIN=${ORVANTA_BIN:-$build/src/orvanta}
"$here/scripts/xsession.sh" -- node "$here/bench/scroll/scroll_capture_bench.mjs"
