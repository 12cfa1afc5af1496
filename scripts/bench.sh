#!/usr/bin/env bash
# Builds and runs the benchmarks (medians of repeated runs). Screen-bound ones
# run on private X screens of 1920x1080 and 3840x2160.
#   scripts/bench.sh [benchmark filter regex]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
BUILD_DIR=$build "$here/scripts/build.sh" >/dev/null
args=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
[ $# -gt 0 ] && args+=(--benchmark_filter="$1")

echo "=== codecs"
"$build/bench/image/image_bench" "${args[@]}"
echo "=== store loading"
"$build/bench/framework/store_bench" "${args[@]}"
echo "=== stitching and frame hashing"
"$build/bench/capture/capture_bench" "${args[@]}"
for screen in 1920x1080x24 3840x2160x24; do
  echo "=== display capture on $screen"
  "$here/scripts/xsession.sh" --screen "$screen" --no-wm -- "$build/bench/platform/platform_bench" "${args[@]}"
  echo "=== capture plus PNG (the user's wait) on $screen"
  "$here/scripts/xsession.sh" --screen "$screen" --no-wm -- "$build/bench/capture/capture_wait_bench" "${args[@]}"
done
for screen in 1920x1080x24 3840x2160x24; do
  echo "=== the whole program on $screen: key to frozen screen beside scrot, selector drag, themes' CPU, memory"
  "$here/scripts/xsession.sh" --screen "$screen" -- "$here/bench/screen/program_bench.sh" "$build"
done
echo "=== scroll capture of a 7000 px page in real programs"
"$here/scripts/bench-scroll.sh"
