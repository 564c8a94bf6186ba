#!/usr/bin/env bash
# Starts corvane under Xvfb with a private home and a stand-in agent, waits until its window was
# painted and start-up made the windows, quits it with SIGTERM as a desktop session would, and
# checks that it quit with status 0 and left its database behind.
set -euo pipefail
program=$1

root=$(mktemp -d)
cleanup() {
  # The program's own tmux server, if start-up made one, goes with the test.
  tmux -S "$root/data/Corvane/tmux.sock" kill-server 2>/dev/null || true
  end_left_processes "$root" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

source "$(dirname "$0")/private-home.sh"

log=$root/corvane.log
status=0
one_run() {
in_virtual_display bash -c '
  program=$1 log=$2
  "$program" >"$log" 2>&1 &
  pid=$!
  # Up to 15 s for a busy machine; the program normally gets there in about a second.
  for _ in $(seq 1 150); do
    if grep -q "launch: windows ready" "$log" && grep -q "launch: first window painted" "$log"; then
      break
    fi
    kill -0 "$pid" 2>/dev/null || { echo "corvane ended before its window was ready"; exit 3; }
    sleep 0.1
  done
  grep -q "launch: windows ready" "$log" || { echo "no window within 15 s"; kill -KILL "$pid"; exit 4; }
  kill -TERM "$pid"
  wait "$pid"
' _ "$program" "$log"
}
# A virtual display that never came up is tried again; the program did not start then, so it left
# no log.
for _ in 1 2 3; do
  rm -f "$log"
  status=0
  one_run || status=$?
  [[ $status -ne 0 && ! -e $log ]] || break
done

[[ -f $log ]] && cat "$log"
if [[ $status -ne 0 ]]; then
  echo "FAILED: status $status"
  exit 1
fi
if [[ ! -f $XDG_DATA_HOME/Corvane/Corvane.sqlite && -z $(ls "$XDG_DATA_HOME/Corvane/"*.sqlite* 2>/dev/null) ]]; then
  echo "FAILED: no database under $XDG_DATA_HOME/Corvane"
  ls -la "$XDG_DATA_HOME/Corvane" || true
  exit 1
fi
echo "corvane started, showed its window and quit cleanly"
