#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: C++ unit
# and X session tests (CTest), the front end's type check and Vitest tests,
# the end-to-end tests on the real program, and the fuzz targets for a
# bounded time. Then checks that the tests left nothing behind: the run's
# own TMPDIR is empty, the real HOME gained nothing, and /tmp holds no new
# orvanta-* entry.
#   ORVANTA_FUZZ_SECONDS  seconds per fuzz target (default 30; 0 skips fuzzing)
#   ORVANTA_E2E           set to 0 to skip the end-to-end tests
#   BUILD_JOBS            parallel build jobs and tests (default: the number of processors)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
build=${BUILD_DIR:-$here/build}
fuzz_build=$here/build-fuzz
jobs=${BUILD_JOBS:-$(nproc)}
fuzz_seconds=${ORVANTA_FUZZ_SECONDS:-30}

step() { printf '\n=== %s\n' "$*"; }

step "dependencies"
scripts/install-deps.sh
. "$here/scripts/tools-path.sh"

step "build"
BUILD_DIR=$build BUILD_JOBS=$jobs scripts/build.sh
if [ "$fuzz_seconds" != 0 ]; then
  if [ ! -f "$fuzz_build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz_build" -G Ninja -DORVANTA_FUZZ=ON -DORVANTA_BENCH=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  fuzz_targets=$(cmake --build "$fuzz_build" --target help | sed -n 's/^\(fuzz_[a-z0-9_]*\):.*/\1/p')
  cmake --build "$fuzz_build" --parallel "$jobs" --target $fuzz_targets
fi

# What the tests leave behind. Everything they write goes into the run's own
# TMPDIR (each X session makes its home, XDG folders and TMPDIR in there), so
# it must be empty at the end; only this run uses it, so whatever another
# run does meanwhile cannot show there. The real HOME is compared by the
# names at its top and in its XDG folders, and by what changed in those
# folders since the tests began (all building is done by now). In /tmp only
# the program's own names count, made since the tests began (code that
# writes to /tmp whatever TMPDIR says; another checkout's tests running at
# the same time on this machine would be blamed too).
run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-run-XXXXXX")
trap 'rm -rf "$run_tmp"' EXIT
home_xdg=(.cache .config .local .local/share .local/state)
home_names() {
  (cd "$HOME" && { find . -mindepth 1 -maxdepth 1; for d in "${home_xdg[@]}"; do
    if [ -d "$d" ]; then find "$d" -mindepth 1 -maxdepth 1; fi; done; } | sort)
}
tmp_names() { find /tmp -mindepth 1 -maxdepth 1 \( -name 'orvanta-*' -o -name '.orvanta-*' \) | sort; }
touch "$run_tmp/.started"
home_before=$(home_names)
tmp_before=$(tmp_names)
export TMPDIR=$run_tmp/tmp
mkdir "$TMPDIR"
# npm writes a log of every command into its cache in HOME.
export npm_config_logs_max=0 npm_config_update_notifier=false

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

if [ "$fuzz_seconds" != 0 ]; then
  step "fuzz targets (${fuzz_seconds}s each)"
  for target in $fuzz_targets; do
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

step "nothing left behind"
left=0
report() {
  [ -n "$2" ] || return 0
  echo "$1" >&2
  head -n 40 <<<"$2" | sed 's/^/  /' >&2
  left=1
}
report "left in the tests' TMPDIR ($TMPDIR):" "$(find "$TMPDIR" -mindepth 1 | sort)"
report "new in HOME ($HOME):" "$(comm -13 <(echo "$home_before") <(home_names))"
report "changed in HOME ($HOME) while the tests ran:" "$(cd "$HOME" && for d in .cache .config .local; do
  if [ -d "$d" ]; then find "$d" -newer "$run_tmp/.started"; fi; done | sort)"
report "new in /tmp:" "$(comm -13 <(echo "$tmp_before") <(tmp_names))"
((left == 0)) || { echo "the tests left files behind" >&2; exit 1; }
echo "nothing left in TMPDIR, HOME or /tmp"

step "all tests passed"
