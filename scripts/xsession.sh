#!/usr/bin/env bash
# Runs a command inside a private X session: Xvfb on a free display number,
# an openbox window manager (unless --no-wm) and a D-Bus session bus, with a
# home, XDG folders and a TMPDIR of its own in one temporary folder. Stops
# exactly the processes it started, by pid, whatever the command's outcome,
# and removes that folder once every process of the session has ended.
#
#   scripts/xsession.sh [--screen WxHxD] [--no-wm] -- command [args...]
#
# The command sees DISPLAY, DBUS_SESSION_BUS_ADDRESS, HOME, XDG_CONFIG_HOME,
# XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME, XDG_RUNTIME_DIR and TMPDIR;
# its exit status is this script's, except that a process the command started
# and left running (still there 10 s after it ended) is named, stopped and
# fails the session.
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

# Everything the session's programs write by default goes here (the
# toolkits' caches, WebKit's storage, the accessibility bus's socket).
session_dir=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-x-XXXXXX") || exit 1
for sub in home config data cache state runtime tmp; do mkdir -m 700 "$session_dir/$sub"; done
export HOME=$session_dir/home XDG_CONFIG_HOME=$session_dir/config XDG_DATA_HOME=$session_dir/data \
  XDG_CACHE_HOME=$session_dir/cache XDG_STATE_HOME=$session_dir/state XDG_RUNTIME_DIR=$session_dir/runtime \
  TMPDIR=$session_dir/tmp
# Every process started in the session inherits this mark, which finds the
# ones still running at the end.
export ORVANTA_XSESSION=$session_dir

# Processes carrying the mark, but not this script: all of them, or (with
# "others") those that neither the script started nor a session bus did (a
# bus starts services of its own, such as the accessibility bus, which end
# with it; they carry DBUS_STARTER_ADDRESS).
session_processes() {
  local files p
  files=$(grep -lzxF "ORVANTA_XSESSION=$session_dir" /proc/[0-9]*/environ 2>/dev/null)
  [ -n "$files" ] || return 0
  [ "$1" = others ] && files=$(grep -LzE '^DBUS_STARTER_ADDRESS=' $files 2>/dev/null)
  for p in $files; do
    p=${p#/proc/}
    p=${p%/environ}
    [ "$p" = "$$" ] || [ "$p" = "$BASHPID" ] && continue
    [ "$1" = others ] && [[ " ${pids[*]} " == *" $p "* ]] && continue
    [ -e "/proc/$p" ] && echo "$p"
  done
}

# Signals the session's processes (all, or others as above; "-" sends
# nothing) and waits up to the given tenths of a second for none to be left.
end_processes() {
  local which=$1 signal=$2 tenths=$3 i
  [ "$signal" = - ] || kill "-$signal" $(session_processes "$which") 2>/dev/null
  for ((i = 0; i < tenths; i++)); do
    [ -z "$(session_processes "$which")" ] && return 0
    sleep 0.1
  done
  [ -z "$(session_processes "$which")" ]
}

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
  # What the session bus started, and anything else of the session, ends
  # before its folder goes (a process that ends late may still write there).
  end_processes all - 20 || end_processes all TERM 50 || end_processes all KILL 20
  rm -rf "$session_dir"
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
xvfb_log=$session_dir/xvfb.log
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
# A process the command started must not outlive it: some time to end on its
# own (a web view's helpers end a moment after the program), then it is
# named and stopped.
if ! end_processes others - 100; then
  echo "xsession: the command left processes running:" >&2
  for pid in $(session_processes others); do
    echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
  done
  end_processes others TERM 50 || end_processes others KILL 20
  ((status)) || status=1
fi
exit $status
