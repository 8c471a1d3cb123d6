#!/usr/bin/env bash
# The viewer's processor time and wake-ups while it shows a picture: in a
# window (SDL under an Xvfb of its own) and in a terminal (under tmux), idle
# (no key pressed) and, in the window, while it scrolls.
#
#   bench/idle_cpu.sh [BINARY] [SECONDS]
#
# BINARY defaults to build/vornview, SECONDS (of each measurement) to 20.
# For each case: the share of one core that the process used (utime + stime
# of /proc/PID/stat over the measured seconds), and its wake-ups a second
# (voluntary context switches of all its threads, /proc/PID/task/*/status),
# with the same for each thread. Needs Xvfb and tmux.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-$here/build/vornview}")
seconds=${2:-20}
ticks=$(getconf CLK_TCK)
picture=$here/examples/TOWER.ANS
work=$(mktemp -d)
xvfb_pid=
tmux_socket=vorn-idle-$$
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A long picture of our own for the scrolling: 240 rows of shaded blocks.
long=$work/LONG.ANS
for ((row = 0; row < 240; ++row)); do
  printf '\033[%d;%dm' $((30 + row % 8)) $((40 + (row / 8) % 8))
  for ((column = 0; column < 79; ++column)); do printf '\xb0'; done
  printf '\r\n'
done >"$long"

# Processor ticks and voluntary switches of every thread:
# "TID TICKS SWITCHES NAME".
sample() {
  local pid=$1 task
  for task in /proc/"$pid"/task/*; do
    local stat switches
    stat=$(cat "$task/stat" 2>/dev/null) || continue
    local name=${stat#*(}
    name=${name%)*}
    stat=${stat##*) }
    switches=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status" 2>/dev/null) || continue
    # Fields 14 and 15 (utime, stime) are 12 and 13 after "pid (comm) ".
    awk -v tid="${task##*/}" -v sw="$switches" -v name="${name// /_}" '{print tid, $12 + $13, sw, name}' <<<"$stat"
  done
}

# measure NAME PID: samples, waits SECONDS, samples again, prints the figures.
measure() {
  local name=$1 pid=$2
  sample "$pid" >"$work/before"
  local start end
  start=$(date +%s.%N)
  sleep "$seconds"
  end=$(date +%s.%N)
  sample "$pid" >"$work/after"
  awk -v name="$name" -v hz="$ticks" -v start="$start" -v end="$end" '
    NR == FNR { ticks[$1] = $2; switches[$1] = $3; next }
    {
      t = $2 - ticks[$1]; s = $3 - switches[$1]
      total_t += t; total_s += s
      if (t > 0 || s > 0) line[++n] = sprintf("    thread %-16s %6.2f%% of a core, %7.1f wake-ups/s", $4, 100 * t / hz / (end - start), s / (end - start))
    }
    END {
      printf "%-28s %6.2f%% of a core, %7.1f wake-ups/s over %.1f s\n", name, 100 * total_t / hz / (end - start), total_s / (end - start), end - start
      for (i = 1; i <= n; ++i) print line[i]
    }' "$work/before" "$work/after"
}

# --- The window ------------------------------------------------------------------
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 1 -screen 0 1600x1200x24 -nolisten tcp -noreset >"$work/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(head -1 "$work/display")
  export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/vorn-idle-no-session-bus

  "$binary" --no-config --video=window --scale=1 "$picture" &
  viewer=$!
  sleep 3
  measure "window, idle" "$viewer"
  kill "$viewer"
  wait "$viewer" 2>/dev/null || true

  # End and Home in turn: each runs the 215 rows below the first screen, a
  # scan line a step (about 4.1 s), then the view rests until the next key.
  script="wait:500"
  for ((i = 0; i < seconds / 9 + 2; ++i)); do script+=" end wait:4700 home wait:4700"; done
  "$binary" --no-config --video=window --scale=1 --keys="$script" "$long" &
  viewer=$!
  sleep 2
  measure "window, scrolling" "$viewer"
  kill "$viewer"
  wait "$viewer" 2>/dev/null || true
else
  echo "window: Xvfb is not installed"
fi

# --- The terminal ------------------------------------------------------------------
if command -v tmux >/dev/null; then
  tmux -L "$tmux_socket" -f /dev/null new-session -d -x 80 -y 25 \
    "exec '$binary' --no-config --video=terminal '$picture'"
  sleep 3
  viewer=$(tmux -L "$tmux_socket" list-panes -F '#{pane_pid}')
  measure "terminal (tmux), idle" "$viewer"
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
else
  echo "terminal: tmux is not installed"
fi
