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
  rm -f "${xvfb_log:-}" "${display_file:-}"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display itself (-displayfd): the first number whose lock
# file and sockets it gets all of, so sessions started at the same time, and
# X servers that do not share this /tmp, never meet on one display.
xvfb_log=$(mktemp /tmp/orvanta-xvfb-XXXXXX.log)
display_file=$(mktemp /tmp/orvanta-xvfb-XXXXXX.display)
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp +extension RANDR +extension XTEST 3>"$display_file" >"$xvfb_log" 2>&1 &
pids+=($!)
display=""
for _ in $(seq 300); do
  display=$(tr -dc 0-9 <"$display_file")
  [ -n "$display" ] && break
  kill -0 "${pids[0]}" 2>/dev/null || break
  sleep 0.1
done
[ -n "$display" ] || { echo "xsession: Xvfb did not start" >&2; cat "$xvfb_log" >&2; exit 1; }
export DISPLAY=":$display"
xdpyinfo >/dev/null 2>&1 || { echo "xsession: Xvfb on :$display does not answer" >&2; cat "$xvfb_log" >&2; exit 1; }

# A private session bus; dbus-daemon prints its address and pid.
bus_info=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || { echo "xsession: dbus-daemon failed" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus_info")
pids+=("$(sed -n 2p <<<"$bus_info")")

if ((wm)); then
  # Managing windows once it says which hints it supports. An openbox that
  # ends while starting is started again (its message goes to the log).
  for attempt in 1 2 3; do
    openbox --sm-disable >/dev/null 2>>"$xvfb_log" &
    wm_pid=$!
    pids+=($wm_pid)
    for _ in $(seq 300); do
      xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW && break 2
      kill -0 "$wm_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$wm_pid" 2>/dev/null && break
    echo "xsession: openbox ended while starting on :$display (attempt $attempt)" >&2
  done
  xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW ||
    { echo "xsession: openbox did not start on :$display" >&2; cat "$xvfb_log" >&2; exit 1; }
fi

# A plain colour instead of the black root, so screen captures of an empty
# desktop are not taken for failed (blank) ones.
xsetroot -solid "#2e3440" 2>/dev/null || true

"$@"
status=$?
if ((wm)) && ! kill -0 "$wm_pid" 2>/dev/null; then
  echo "xsession: openbox ended while the command ran" >&2
fi
exit $status
