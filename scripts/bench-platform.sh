#!/usr/bin/env bash
# Runs the screen-capture benchmark on a private 3840x2160x24 X screen.
#   scripts/bench-platform.sh [build-dir] [benchmark args...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
shift || true
bench=$build/bench/platform/platform_bench
[ -x "$bench" ] || { echo "bench-platform: $bench is not built (ninja -C $build platform_bench)" >&2; exit 1; }
exec "$here/scripts/xsession.sh" --screen 3840x2160x24 --no-wm -- "$bench" "$@"
