#!/usr/bin/env bash
# Runs a command inside a private X session: Xvfb on a free display number,
# an openbox window manager (unless --no-wm) and a D-Bus session bus. Stops
# exactly the processes it started, by pid, whatever the command's outcome.
#
#   scripts/xsession.sh [--screen WxHxD] [--no-wm] -- command [args...]
#
# The command sees DISPLAY and DBUS_SESSION_BUS_ADDRESS; its exit status is
# this script's exit status.
set -uo pipefail

screen=1920x1080x24
wm=1
while (($#)); do
  case $1 in
    --screen) screen=$2; shift 2 ;;
    --no-wm) wm=0; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
(($#)) || { echo "usage: $0 [--screen WxHxD] [--no-wm] -- command..." >&2; exit 2; }

pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  [ -n "${lockdir:-}" ] && rm -rf "$lockdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Pick a display whose lock file and socket are free; claim it with mkdir so
# parallel runs never race for the same number.
display=""
for n in $(seq 90 400); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  if mkdir "/tmp/.orvanta-display-$n" 2>/dev/null; then
    display=$n; lockdir="/tmp/.orvanta-display-$n"; break
  fi
done
[ -n "$display" ] || { echo "xsession: no free display" >&2; exit 1; }

# -noreset: otherwise the server resets whenever its last client leaves (our
# own checks below) and refuses whoever connects during the reset.
Xvfb ":$display" -screen 0 "$screen" -noreset -nolisten tcp +extension RANDR +extension XTEST >/tmp/orvanta-xvfb-$display.log 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || { echo "xsession: Xvfb did not start on :$display" >&2; cat /tmp/orvanta-xvfb-$display.log >&2; exit 1; }

# A private session bus; dbus-daemon prints its address and pid.
bus_info=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || { echo "xsession: dbus-daemon failed" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus_info")
pids+=("$(sed -n 2p <<<"$bus_info")")

if ((wm)); then
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi

# A plain colour instead of the black root, so screen captures of an empty
# desktop are not taken for failed (blank) ones.
xsetroot -solid "#2e3440" 2>/dev/null || true

"$@"
status=$?
exit $status
