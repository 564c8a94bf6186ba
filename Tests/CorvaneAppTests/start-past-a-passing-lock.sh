#!/usr/bin/env bash
# Another process holds the instance lock for a moment, as a misplaced copy's check of it does,
# and does not answer on the instance socket: a start in that moment waits for the lock to go and
# becomes the instance, instead of ending. A holder that stays is still refused.
set -euo pipefail
program=$1

root=$(mktemp -d)
holder=
cleanup() {
  [[ -n $holder ]] && kill "$holder" 2>/dev/null || true
  tmux -S "$root/data/Corvane/tmux.sock" kill-server 2>/dev/null || true
  end_left_processes "$root" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
source "$(dirname "$0")/private-home.sh"
mkdir -p "$XDG_DATA_HOME/Corvane"

# Starts the program with the lock held for $1 seconds by a process of another name; prints
# "running" once its windows are ready, or "ended <status>".
start_with_lock_held_for() {
  sleep "$1" &
  holder=$!
  # The lock file's own form: the holder's process id, its program name and host.
  printf '%s\nsleep\n%s\n' "$holder" "$(hostname)" >"$XDG_DATA_HOME/Corvane/instance.lock"
  # The log of the start before goes first: its lines would answer for a program that has not
  # written yet.
  rm -f "$root/corvane.log"
  in_virtual_display bash -c '
    "$1" >"$2" 2>&1 &
    pid=$!
    for _ in $(seq 1 150); do
      grep -q "launch: windows ready" "$2" && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      echo running
      kill -TERM "$pid"
      wait "$pid" || true
    else
      status=0
      wait "$pid" || status=$?
      echo "ended $status"
    fi
  ' _ "$program" "$root/corvane.log"
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  holder=
  rm -f "$XDG_DATA_HOME/Corvane/instance.lock"
}

passing=$(start_with_lock_held_for 0.5)
if [[ $passing != running ]]; then
  cat "$root/corvane.log"
  echo "FAILED: a start while the lock was held for half a second: $passing"
  exit 1
fi
staying=$(start_with_lock_held_for 30)
if [[ $staying != "ended 1" ]]; then
  cat "$root/corvane.log"
  echo "FAILED: a start while another held the lock throughout: $staying"
  exit 1
fi
grep -q "another instance holds the lock but did not answer" "$root/corvane.log"
echo "a passing lock was waited for; a lasting one was refused"
