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
  rm -rf "$root"
}
trap cleanup EXIT

export HOME=$root/home
export XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config XDG_CACHE_HOME=$root/cache
export XDG_RUNTIME_DIR=$root/run
mkdir -p "$HOME/bin" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# A stand-in agent on the login shell's PATH: it answers its version and help, fails a one-shot
# run (the usage check) at once, and otherwise waits like a session.
cat >"$HOME/bin/claude" <<'AGENT'
#!/bin/sh
case "$1" in
  --version) echo "1.0.0 (Claude Code)"; exit 0 ;;
  --help) echo "Usage: claude [options]"; exit 0 ;;
  -p) exit 1 ;;
esac
exec sleep 600
AGENT
chmod +x "$HOME/bin/claude"
echo 'PATH="$HOME/bin:$PATH"; export PATH' >"$HOME/.profile"
export PATH="$HOME/bin:$PATH"

log=$root/corvane.log
status=0
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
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
' _ "$program" "$log" || status=$?

cat "$log"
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
