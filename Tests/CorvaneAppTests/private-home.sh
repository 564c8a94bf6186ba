# Sourced by the end-to-end tests: gives the program a private home under $root, with a stand-in
# agent on the login shell's PATH, a virtual display of its own and the end of what a test
# leaves running there.
source "$(dirname "${BASH_SOURCE[0]}")/left-processes.sh"
source "$(dirname "${BASH_SOURCE[0]}")/virtual-display.sh"
export HOME=$root/home
export XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config XDG_CACHE_HOME=$root/cache
export XDG_RUNTIME_DIR=$root/run
mkdir -p "$HOME/bin" "$HOME/work" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM TMUX
# No session bus: the desktop's services are not what these tests check, and without one libdbus
# forks a bus launcher from a program that already runs threads, which a sanitizer build's
# allocator can deadlock in.
export DBUS_SESSION_BUS_ADDRESS=disabled:

# The stand-in answers its version and help, fails a one-shot run (the usage check) at once, and
# otherwise waits like a session.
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

# Ends a test with its reason and every log it left under $root.
fail() {
  echo "FAILED: $*"
  for log in "$root"/*.log; do
    [[ -f $log ]] && { echo "--- $log"; cat "$log"; }
  done
  exit 1
}
