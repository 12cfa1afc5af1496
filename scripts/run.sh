#!/usr/bin/env bash
# Installs what is missing, builds Orvanta and starts it on the current display.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
. "$here/scripts/tools-path.sh"
"$here/scripts/build.sh"
if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no DISPLAY; start Orvanta from an X11 session" >&2
  exit 1
fi
exec "${BUILD_DIR:-$here/build}/src/orvanta" "$@"
