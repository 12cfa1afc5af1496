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
  rm -f "${xvfb_log:-}"
  [ -n "${lockdir:-}" ] && rm -rf "$lockdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display number that nothing uses (no lock file, no socket file, no
# abstract socket: X servers that do not share this /tmp still share those),
# claimed with mkdir so sessions started at the same time never take the
# same one. Xvfb must get every listening socket (-nopn); one that cannot
# ends, and the next number is tried. It never resets (-noreset): a server
# that resets whenever its last client leaves (as between two of the checks
# below) refuses the clients that come meanwhile and forgets the root's
# properties.
xvfb_log=$(mktemp /tmp/orvanta-xvfb-XXXXXX.log)
display=""
for n in $(seq 90 400); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  ss -lxH 2>/dev/null | grep -q "@/tmp/.X11-unix/X$n\b" && continue
  mkdir "/tmp/.orvanta-display-$n" 2>/dev/null || continue
  lockdir="/tmp/.orvanta-display-$n"
  Xvfb ":$n" -nopn -noreset -screen 0 "$screen" -nolisten tcp +extension RANDR +extension XTEST >"$xvfb_log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 300); do
    kill -0 "$xvfb_pid" 2>/dev/null || break
    [ -e "/tmp/.X11-unix/X$n" ] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  # Ours only if it is still running once something answered on the number.
  if kill -0 "$xvfb_pid" 2>/dev/null && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
    display=$n
    pids+=($xvfb_pid)
    break
  fi
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  rm -rf "$lockdir"
  lockdir=""
done
[ -n "$display" ] || { echo "xsession: Xvfb did not start" >&2; cat "$xvfb_log" >&2; exit 1; }
export DISPLAY=":$display"

# A private session bus; dbus-daemon prints its address and pid.
bus_info=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || { echo "xsession: dbus-daemon failed" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus_info")
pids+=("$(sed -n 2p <<<"$bus_info")")

if ((wm)); then
  # Managing windows once it says which hints it supports. An openbox that
  # ends while starting is started again (its message goes to the log).
  for attempt in 1 2 3; do
    openbox --sm-disable >>"$xvfb_log" 2>&1 &
    wm_pid=$!
    pids+=($wm_pid)
    for _ in $(seq 300); do
      xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW && break 2
      kill -0 "$wm_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$wm_pid" 2>/dev/null && break
    unset 'pids[-1]'  # gone: its number may soon be another process's
    echo "xsession: openbox ended while starting on :$display (attempt $attempt):" >&2
    tail -n 5 "$xvfb_log" >&2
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
