#!/usr/bin/env bash
# Installs what is missing, builds Orvanta and its helpers and starts it on
# the current display.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# Said before anything is installed or built.
if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no DISPLAY; start Orvanta from an X11 session" >&2
  exit 1
fi
"$here/scripts/install-deps.sh"
. "$here/scripts/tools-path.sh"
if ! xdpyinfo >/dev/null 2>&1; then
  echo "run.sh: cannot open the display $DISPLAY" >&2
  exit 1
fi
# The program (which brings the scroll helper beside it) and the capture
# helper; the tests and benchmarks are left to scripts/test.sh.
"$here/scripts/build.sh" orvanta ov-capture
exec "${BUILD_DIR:-$here/build}/src/orvanta" "$@"
