#!/usr/bin/env bash
# The program's folder unpacked in a temporary folder is a misplaced copy. Started, it asks to be
# copied to the install folder, with no window of its own behind the question; its default answer
# installs it in ~/.local/libexec with its launchers and icon and opens the installed copy, and
# the unpacked one ends. The home lies in the temporary folder too, and the installed copy still
# counts as where it belongs: it opens its window without asking. Started again while the
# installed copy runs, the unpacked one says that one is already open and ends, leaving it running.
set -euo pipefail
program=$1 hook=$2 build=$3

for tool in Xvfb xauth mcookie xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
if [[ -w /usr/local/libexec ]]; then
  echo "SKIP: /usr/local/libexec is writable here, so the copy would go there"
  exit 77
fi

# The unpacked copy and the home both in the temporary folder.
unpacked=$(mktemp -d)
root=$(mktemp -d)
cleanup() {
  [[ -f $root/installed.pid ]] && kill -KILL "$(cat "$root/installed.pid")" 2>/dev/null || true
  tmux -S "$root/data/Corvane/tmux.sock" kill-server 2>/dev/null || true
  end_left_processes "$unpacked" 2>/dev/null || true
  end_left_processes "$root" 2>/dev/null || true
  rm -rf "$unpacked" "$root"
}
trap cleanup EXIT

source "$(dirname "$0")/private-home.sh"

bundle=$unpacked/corvane
mkdir -p "$bundle"
cp "$program" "$hook" "$(dirname "$program")/build-info.json" \
  "$(dirname "$program")/co.quenstrom.Corvane.svg" "$bundle/"
installed=$HOME/.local/libexec/corvane

# Both runs under one virtual display: the second needs the first's installed copy running.
in_virtual_display bash -c '
  bundle=$1 root=$2
  waitfor() {
    local log=$1 line=$2
    for _ in $(seq 1 600); do
      grep -q "$line" "$log" 2>/dev/null && return 0
      sleep 0.1
    done
    echo "timed out waiting for: $line"; exit 4
  }
  # Answers the alert of the process with its default button: the dialog among its windows, which
  # are all dialogs.
  answer() {
    local pid=$1
    for _ in $(seq 1 300); do
      for window in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
        if xprop -id "$window" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q DIALOG; then
          for other in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
            if ! xprop -id "$other" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q DIALOG; then
              echo "a window of $pid behind its alert: $(xdotool getwindowname "$other")"; exit 9
            fi
          done
          # Pressed and released in the server, not sent to the window: a dialog that ends on
          # the press would otherwise leave the key held, repeating into the next one shown.
          xdotool windowfocus --sync "$window" 2>/dev/null || true
          xdotool key Return 2>/dev/null || true
          return 0
        fi
      done
      sleep 0.1
    done
    echo "no alert from $pid"; exit 5
  }
  ends() {
    for _ in $(seq 1 300); do
      kill -0 "$1" 2>/dev/null || return 0
      sleep 0.1
    done
    echo "process $1 did not end"; exit 6
  }

  "$bundle/corvane" >"$root/first.log" 2>&1 &
  first=$!
  waitfor "$root/first.log" "running from a misplaced copy: translocated"
  answer "$first"
  ends "$first"
  # The installed copy inherits the output of the one that opened it.
  waitfor "$root/first.log" "launch: windows ready"
  installed=$(sed -n "s/.*corvane\[\([0-9]*\)\].*launch: windows ready.*/\1/p" "$root/first.log")
  echo "$installed" >"$root/installed.pid"

  "$bundle/corvane" >"$root/second.log" 2>&1 &
  second=$!
  waitfor "$root/second.log" "running from a misplaced copy: translocated"
  answer "$second"
  ends "$second"
  kill -0 "$installed" 2>/dev/null || { echo "the installed copy did not stay open"; exit 7; }
  if grep -q "launch: windows ready" "$root/second.log"; then
    echo "the second start opened another instance"; exit 8
  fi
  kill -TERM "$installed"
  ends "$installed"
' _ "$bundle" "$root" || fail "status $?"

[[ $(cat "$installed/build-info.json") == $(cat "$bundle/build-info.json") ]] ||
  fail "no complete copy in $installed"
[[ -x $installed/corvane-hook ]] || fail "the copy has no hook helper"
[[ $(readlink -f "$HOME/.local/bin/corvane") == "$(readlink -f "$installed/corvane")" ]] ||
  fail "~/.local/bin/corvane does not lead to the installed copy"
entry=$HOME/.local/share/applications/co.quenstrom.Corvane.desktop
grep -qx "Exec=\"$installed/corvane\"" "$entry" || fail "the desktop entry does not start the installed copy"
grep -qx "Icon=co.quenstrom.Corvane" "$entry" || fail "the desktop entry names another icon"
cmp -s "$bundle/co.quenstrom.Corvane.svg" \
  "$HOME/.local/share/icons/hicolor/scalable/apps/co.quenstrom.Corvane.svg" ||
  fail "the icon the desktop entry names is not installed"
[[ -x $bundle/corvane ]] || fail "the unpacked copy was moved rather than copied"
echo "the misplaced copy installed itself, opened the installed copy and later handed over to it"
