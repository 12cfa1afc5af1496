#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: C++ unit
# and X session tests (CTest), the front end's type check and Vitest tests,
# the end-to-end tests on the real program, and the fuzz targets for a
# bounded time.
#   ORVANTA_FUZZ_SECONDS  seconds per fuzz target (default 30; 0 skips fuzzing)
#   ORVANTA_E2E           set to 0 to skip the end-to-end tests
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
build=${BUILD_DIR:-$here/build}
jobs=$(nproc)

step() { printf '\n=== %s\n' "$*"; }

step "dependencies"
scripts/install-deps.sh
. "$here/scripts/tools-path.sh"

step "build"
BUILD_DIR=$build scripts/build.sh

step "C++ tests"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs"

step "front end: type check and unit tests"
(cd ui && npm run --silent typecheck && npx vitest run)

if [ "${ORVANTA_E2E:-1}" != 0 ]; then
  step "end-to-end tests"
  failed=0
  # A file that hangs (a test waiting on something that never comes, or a
  # deadlocked process) fails after this instead of holding the run.
  file_limit=${ORVANTA_E2E_FILE_MINUTES:-20}
  for file in tests/e2e/*.test.mjs; do
    echo "--- $file"
    status=0
    ORVANTA_BIN="$build/src/orvanta" scripts/xsession.sh -- \
      timeout --kill-after=30s "${file_limit}m" node --test --test-reporter=spec "$file" || status=$?
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
      echo "$file did not finish within $file_limit minutes; stopped" >&2
    fi
    [ "$status" = 0 ] || failed=1
  done
  [ "$failed" = 0 ] || { echo "end-to-end tests failed" >&2; exit 1; }
fi

fuzz_seconds=${ORVANTA_FUZZ_SECONDS:-30}
if [ "$fuzz_seconds" != 0 ]; then
  step "fuzz targets (${fuzz_seconds}s each)"
  fuzz_build=$here/build-fuzz
  if [ ! -f "$fuzz_build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz_build" -G Ninja -DORVANTA_FUZZ=ON -DORVANTA_BENCH=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  targets=$(cmake --build "$fuzz_build" --target help | sed -n 's/^\(fuzz_[a-z0-9_]*\):.*/\1/p')
  cmake --build "$fuzz_build" --parallel "$jobs" --target $targets
  for target in $targets; do
    corpus=$fuzz_build/corpus/$target
    mkdir -p "$corpus"
    echo "--- $target"
    seeds=()
    [ -d "tests/fuzz/corpus/$target" ] && seeds=("tests/fuzz/corpus/$target")
    "$fuzz_build/tests/fuzz/$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" "${seeds[@]}" \
      >"$fuzz_build/$target.log" 2>&1 || { tail -n 30 "$fuzz_build/$target.log"; exit 1; }
    tail -n 2 "$fuzz_build/$target.log"
  done
fi

step "all tests passed"
