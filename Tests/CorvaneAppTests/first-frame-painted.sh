#!/usr/bin/env bash
# Starts corvane under Xvfb, without a window manager and under openbox (a window manager without
# a compositor) where it is installed, and reads the screen the moment its window is mapped: the
# window shows its own colour there, or its first page, never black. Without a compositor nothing
# else fills a window whose first paint has not reached the screen yet.
set -euo pipefail
program=$1
checker=$2

root=$(mktemp -d)
cleanup() {
  tmux -S "$root/data/Corvane/tmux.sock" kill-server 2>/dev/null || true
  end_left_processes "$root" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
source "$(dirname "$0")/private-home.sh"

# Prints the checker's lines for one start under the window manager $3 (none: "none"), and ends
# the program it started.
one_start() {
  in_virtual_display bash -c '
    program=$1 checker=$2 manager=$3 log=$4
    if [[ $manager != none ]]; then
      "$manager" >/dev/null 2>&1 &
      for _ in $(seq 1 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.05
      done
    fi
    "$checker" 15000 "$program" 2>"$log" | tee "$log.checker" || true
    pid=$(awk "/^pid/ {print \$2}" "$log.checker")
    if [[ -n $pid ]]; then
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -KILL "$pid" 2>/dev/null || true
    fi
  ' _ "$program" "$checker" "$1" "$2"
}

managers=(none)
command -v openbox >/dev/null && managers+=(openbox)
for manager in "${managers[@]}"; do
  log=$root/corvane-$manager.log
  seen=
  # A virtual display that never came up is tried again.
  for _ in 1 2 3; do
    seen=$(one_start "$manager" "$log") || true
    grep -q '^mapped\|^unmapped' <<<"$seen" && break
  done
  echo "$manager: $seen"
  line=$(grep '^mapped' <<<"$seen") || fail "no window mapped ($manager)"
  black=$(sed -n 's/.*, \([0-9.]*\)% black$/\1/p' <<<"$line")
  [[ -n $black ]] || fail "the screen under the window could not be read ($manager): $line"
  # The progress page's words are black, a few pixels of it; a window without its ground is all
  # black.
  awk -v black="$black" 'BEGIN { exit !(black < 50) }' ||
    fail "the window was $black% black on the screen when it was mapped ($manager)"
done
echo "the window showed its own colour from its map on"
