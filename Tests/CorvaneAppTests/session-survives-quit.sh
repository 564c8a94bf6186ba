#!/usr/bin/env bash
# A session started the way the application starts one is held in the application's tmux: the
# program adopts it when it starts, asks about it when told to quit, keeps it running when the
# answer is "Quit", and adopts it again at the next start.
set -euo pipefail
program=$1 starter=$2 hook=$3

for tool in Xvfb xauth mcookie tmux xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

root=$(mktemp -d)
socket=$root/data/Corvane/tmux.sock
cleanup() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  end_left_processes "$root" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

source "$(dirname "$0")/private-home.sh"

sessions() { tmux -S "$socket" list-sessions -F '#{session_name}' 2>/dev/null | wc -l; }

QT_QPA_PLATFORM=offscreen timeout 60 "$starter" "$hook" "$HOME/work" >"$root/starter.log" 2>&1 ||
  fail "the session did not start"
[[ $(sessions) -ge 1 ]] || fail "no session in the application's tmux after the start"

# One run of the program under its own virtual display: waits until it adopted the session, asks
# it to quit, answers the question about running sessions with its default button ("Quit"), and
# expects a clean exit.
run_once() {
  local log=$1 status
  # A virtual display that never came up is tried again; the program did not start then, so it
  # left no log.
  for _ in 1 2 3; do
    rm -f "$log"
    status=0
    one_run "$log" || status=$?
    [[ $status -ne 0 && ! -e $log ]] || return "$status"
  done
  return "$status"
}

one_run() {
  local log=$1
  in_virtual_display bash -c '
    program=$1 log=$2
    source "$3"
    "$program" >"$log" 2>&1 &
    pid=$!
    waitfor() {
      for _ in $(seq 1 300); do
        grep -q "$1" "$log" && return 0
        kill -0 "$pid" 2>/dev/null || { echo "corvane ended while waiting for: $1"; exit 3; }
        sleep 0.1
      done
      echo "timed out waiting for: $1"; kill -KILL "$pid"; exit 4
    }
    waitfor "launch: windows ready"
    waitfor "tmux: adopted 1 and"
    quit_keeping_sessions "$pid"
  ' _ "$program" "$log" "$(dirname "$0")/quit-keeping-sessions.sh"
}

run_once "$root/first.log" || fail "the first run (status $?)"
[[ $(sessions) -ge 1 ]] || fail "the session did not outlive the quit"
run_once "$root/second.log" || fail "the second run did not adopt the session (status $?)"
[[ $(sessions) -ge 1 ]] || fail "the session did not outlive the second quit"
echo "the session outlived the quit and was adopted at the next start"
