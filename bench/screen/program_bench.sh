#!/usr/bin/env bash
# The whole program as the user meets it, inside an X session of
# scripts/xsession.sh (DISPLAY set): key press → the frozen screen beside
# scrot (captures in a row, and captures 25 s apart), the region selector's
# updates per second during a drag, an instant capture's key press → its PNG
# readable on the clipboard beside scrot, the web process's CPU per animated
# theme and the memory of the whole program beside a bare WebKitGTK window.
#   bench/screen/program_bench.sh <build dir> [latency|cold|instant|drag|themes|memory]...
# Prints one line per figure: "name value unit".
set -uo pipefail
build=$1
shift
parts=("$@")
((${#parts[@]})) || parts=(latency cold instant drag themes memory)
probe=$build/bench/screen/frozen_screen_probe
runs=${BENCH_RUNS:-10}
size=$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*x[0-9]*\) pixels.*/\1/p')
width=${size%x*}
height=${size#*x}
work=$(mktemp -d /tmp/orvanta-bench-XXXXXX)
pids=()

stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  pids=()
}
cleanup() {
  stop_all
  rm -rf "$work"
}
trap cleanup EXIT

# A screenshot-like picture over the whole screen, so every capture has
# something to show and to encode.
"$probe" paint >"$work/pattern.out" &
pids+=($!)
for _ in $(seq 100); do grep -q ready "$work/pattern.out" && break; sleep 0.1; done

# Starts the program with a fresh data folder (theme id $1, default "default")
# and waits until its shortcuts are registered and its pages are loaded.
program=""
start_program() {
  local theme=${1:-default}
  local home=$work/home-$theme
  rm -rf "$home"
  mkdir -p "$home/data/io.orvanta.app"
  printf '{"appData":{"themeId":"%s"}}\n' "$theme" >"$home/data/io.orvanta.app/orvanta.json"
  XDG_DATA_HOME=$home/data HOME=$home TMPDIR=$home ORVANTA_UPDATE_ENDPOINT=https://127.0.0.1:9/latest.json \
    "$build/src/orvanta" >"$home/log" 2>&1 &
  program=$!
  for _ in $(seq 300); do
    grep -q 'shortcut updated: Ctrl+F4' "$home/log" 2>/dev/null && break
    sleep 0.1
  done
  # The capture window and both pages are up a moment later.
  sleep 3
}
stop_program() {
  [ -n "$program" ] || return
  kill "$program" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$program" 2>/dev/null
  wait "$program" 2>/dev/null
  program=""
}

# Pids of a process and all of its descendants.
family() {
  local all=("$1") i=0 pid child
  while ((i < ${#all[@]})); do
    pid=${all[i]}
    for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do all+=("$child"); done
    ((i++))
  done
  echo "${all[@]}"
}
pss_kib() {
  local total=0 pid v
  for pid in $(family "$1"); do
    v=$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null)
    total=$((total + ${v:-0}))
  done
  echo "$total"
}
# PSS of each process of the family: "name=KiB ...".
pss_each() {
  local pid v out=""
  for pid in $(family "$1"); do
    v=$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null)
    out+="$(cat /proc/"$pid"/comm 2>/dev/null)=${v:-0} "
  done
  echo "$out"
}
web_process() {
  local pid
  for pid in $(family "$1"); do
    [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = WebKitWebProces ] && { echo "$pid"; return; }
  done
}
cpu_ticks() { awk '{print $14 + $15}' /proc/"$1"/stat 2>/dev/null; }

for part in "${parts[@]}"; do
  case $part in
    latency)
      start_program
      "$probe" latency shift+F1 "$runs" | sed "s/^/selector_$size /"
      "$probe" latency shift+F3 "$runs" | sed "s/^/editor_$size /"
      stop_program
      if command -v scrot >/dev/null; then
        "$probe" reference "$runs" scrot -o "$work/scrot.png" | sed "s/^/scrot_$size /"
      else
        echo "scrot_$size not installed: no reference"
      fi
      ;;
    cold)
      # The same after the program has let go of its buffers and WebKit of
      # the hidden page's picture: captures 25 s apart, as a user makes them.
      cold_runs=${BENCH_COLD_RUNS:-5}
      start_program
      PROBE_GAP_MS=25000 "$probe" latency shift+F1 "$cold_runs" | sed "s/^/selector_cold_$size /"
      PROBE_GAP_MS=25000 "$probe" latency shift+F3 "$cold_runs" | sed "s/^/editor_cold_$size /"
      stop_program
      if command -v scrot >/dev/null; then
        "$probe" reference "$runs" scrot -o "$work/scrot.png" | sed "s/^/scrot_$size /"
      fi
      ;;
    instant)
      # Ctrl+F3 and Ctrl+F4 with no active pouchel: the image goes to the
      # clipboard and no dialog opens.
      start_program
      "$probe" clipboard ctrl+F3 "$runs" | sed "s/^/instant_fullscreen_$size /"
      "$probe" clipboard ctrl+F4 "$runs" | sed "s/^/instant_window_$size /"
      stop_program
      if command -v scrot >/dev/null; then
        "$probe" reference "$runs" scrot -o "$work/scrot.png" | sed "s/^/scrot_$size /"
      fi
      ;;
    drag)
      start_program
      "$probe" drag shift+F1 4 | sed "s/^/drag_$size /"
      stop_program
      ;;
    themes)
      # The web process and the program itself (which draws the pages' frames
      # on the screen), over 10 s once start-up is over.
      hz=$(getconf CLK_TCK)
      for theme in ${BENCH_THEMES:-default matrix vaporwave dungeon spacehud vhs dadmode}; do
        start_program "$theme"
        sleep 5
        web=$(web_process "$program")
        a=$(cpu_ticks "$web")
        ua=$(cpu_ticks "$program")
        sleep 10
        b=$(cpu_ticks "$web")
        ub=$(cpu_ticks "$program")
        awk -v a="$a" -v b="$b" -v ua="$ua" -v ub="$ub" -v hz="$hz" -v t="$theme" 'BEGIN {
          w = (b - a) * 100 / hz / 10; u = (ub - ua) * 100 / hz / 10
          printf "theme_cpu_%s web %.1f ui %.1f together %.1f %%_of_one_core\n", t, w, u, w + u }'
        stop_program
      done
      ;;
    memory)
      # The program beside the reference, both running: the bare WebKitGTK
      # window as WebKit draws by itself, and the same window drawn on the
      # CPU as the program's pages are without a GPU render node. The
      # program idle, right after a capture in the editor closed, once it has
      # let go of the capture's buffers (30 s after the capture), and 30 s
      # after an instant capture.
      env -u WEBKIT_DISABLE_DMABUF_RENDERER "$build/bench/screen/bare_webview" &
      bare=$!
      pids+=("$bare")
      WEBKIT_DISABLE_DMABUF_RENDERER=1 "$build/bench/screen/bare_webview" &
      bare_cpu=$!
      pids+=("$bare_cpu")
      sleep 4
      start_program
      sleep 2
      beside() {
        local p r c
        p=$(pss_kib "$program")
        r=$(pss_kib "$bare")
        c=$(pss_kib "$bare_cpu")
        echo "program_pss_$1 $p KiB ($(pss_each "$program")) bare_webview $r KiB ($(pss_each "$bare")) bare_webview_cpu $c KiB"
        awk -v p="$p" -v r="$r" -v c="$c" -v s="$1" 'BEGIN {
          printf "program_pss_%s_ratio %.2f of the bare WebKitGTK window (%.2f of it drawn on the CPU)\n", s, p / r, p / c }'
      }
      beside idle
      "$probe" latency shift+F3 1 >/dev/null 2>&1
      sleep 3
      beside after_capture
      sleep 27
      beside settled_30s
      # And 30 s after an instant capture (its PNG stays on the clipboard).
      "$probe" clipboard ctrl+F3 1 >/dev/null 2>&1
      sleep 30
      beside instant_30s
      kill "$bare" "$bare_cpu"
      wait "$bare" "$bare_cpu" 2>/dev/null
      stop_program
      ;;
  esac
done
