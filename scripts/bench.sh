#!/usr/bin/env bash
# Builds and runs the benchmarks (medians of repeated runs). Screen-bound ones
# run on private X screens of 1920x1080 and 3840x2160.
#   scripts/bench.sh [--pin CPUS] [--program PARTS] [benchmark filter regex]
# --pin runs every benchmark, with its X server and its references, on those
# cores only (taskset): `--pin 0,1` is the two-core mode, and on a shared
# machine cores of their own keep other work out of the figures.
# --program runs only the whole-program figures named (a comma-separated
# list of bench/screen/program_bench.sh's parts, e.g. latency,instant,memory).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
pin=()
program_parts=()
while [ $# -gt 0 ]; do
  case $1 in
    --pin) pin=(taskset -c "$2"); shift 2 ;;
    --program) IFS=, read -ra program_parts <<<"$2"; shift 2 ;;
    *) break ;;
  esac
done
BUILD_DIR=$build "$here/scripts/build.sh" >/dev/null
args=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
[ $# -gt 0 ] && args+=(--benchmark_filter="$1")
((${#pin[@]})) && echo "=== pinned to cores ${pin[2]}"
if ((${#program_parts[@]})); then
  for screen in 1920x1080x24 3840x2160x24; do
    echo "=== the whole program on $screen: ${program_parts[*]}"
    "${pin[@]}" "$here/scripts/xsession.sh" --screen "$screen" -- "$here/bench/screen/program_bench.sh" "$build" \
      "${program_parts[@]}"
  done
  exit 0
fi

echo "=== codecs"
"${pin[@]}" "$build/bench/image/image_bench" "${args[@]}"
echo "=== store loading"
"${pin[@]}" "$build/bench/framework/store_bench" "${args[@]}"
echo "=== stitching and frame hashing"
"${pin[@]}" "$build/bench/capture/capture_bench" "${args[@]}"
for screen in 1920x1080x24 3840x2160x24; do
  echo "=== display capture on $screen"
  "${pin[@]}" "$here/scripts/xsession.sh" --screen "$screen" --no-wm -- "$build/bench/platform/platform_bench" "${args[@]}"
  echo "=== capture plus PNG (the user's wait) on $screen"
  "${pin[@]}" "$here/scripts/xsession.sh" --screen "$screen" --no-wm -- "$build/bench/capture/capture_wait_bench" "${args[@]}"
done
for screen in 1920x1080x24 3840x2160x24; do
  echo "=== the whole program on $screen: key to frozen screen and to the clipboard beside scrot, selector drag, themes' CPU, memory"
  "${pin[@]}" "$here/scripts/xsession.sh" --screen "$screen" -- "$here/bench/screen/program_bench.sh" "$build"
done
echo "=== scroll capture of a 7000 px page in real programs"
"${pin[@]}" "$here/scripts/bench-scroll.sh"
