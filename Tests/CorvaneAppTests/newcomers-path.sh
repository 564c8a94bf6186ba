#!/usr/bin/env bash
# A newcomer's first two starts, driven by keyboard under a virtual X server. The home holds two
# conversations that the real `claude` wrote (run interactively in a private tmux, with its
# service unreachable); new sessions run a stand-in agent. The first start lists the
# conversations as the index fills, finds one in the session switcher by a word of its prompt
# and resumes it, starts a new session in another folder from the New Session sheet, types into its
# terminal and quits keeping the sessions. The second start adopts them.
set -euo pipefail
source "$(dirname "$0")/quit-keeping-sessions.sh"

# Waits up to $1 tenths of a second for a command to succeed.
within() {
  local tenths=$1
  shift
  for _ in $(seq 1 "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# --- Inside the virtual display -----------------------------------------------------------------
# Runs one start of the program and drives it; the outer part below checks what it left.
in_display() {
  local phase=$1 program=$2 log=$3
  "$program" >"$log" 2>&1 &
  pid=$!
  trap 'kill -KILL "$pid" 2>/dev/null || true' EXIT
  until_seen() {
    local what=$1 tenths=$2
    shift 2
    for _ in $(seq 1 "$tenths"); do
      "$@" && return 0
      kill -0 "$pid" 2>/dev/null || { echo "corvane ended while waiting for: $what"; exit 3; }
      sleep 0.1
    done
    echo "timed out waiting for: $what"
    exit 4
  }
  logged() { grep -qs "$1" "$log"; }
  title() { xdotool getwindowname "$window" 2>/dev/null; }
  titled() { [[ $(title) == *"$1"* ]]; }
  # The program's windows other than the main one: its sheets and questions. (A new session's
  # first title is "New Session" too, so the sheet is not found by its name.)
  sheets() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -vx "$window" || true; }
  sheet_shown() { [[ -n $(sheets) ]]; }
  # The pane whose agent runs in the harbor folder: the session the sheet started.
  harbor_pane() {
    tmux -S "$socket" list-panes -a -F '#{pane_id} #{pane_current_path}' 2>/dev/null |
      awk -v folder="$HOME/work/harbor" '$2 == folder { print $1; exit }'
  }
  resumed() { grep -q -- "--resume $pelican_id" "$calls" 2>/dev/null; }

  # The main window is the one whose X11 role is "main": a window whose name matches may be a
  # short-lived one that is gone by the time it is focused. Found again while windows come and go.
  main_window() {
    local candidate
    for candidate in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      [[ $(xprop -id "$candidate" WM_WINDOW_ROLE 2>/dev/null) == *'"main"'* ]] &&
        { echo "$candidate"; return 0; }
    done
    return 1
  }
  focus_main_window() {
    local geometry
    window=$(main_window) &&
      xdotool windowfocus --sync "$window" 2>/dev/null &&
      geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null) &&
      eval "$geometry"
  }
  until_seen "the window" 300 logged "launch: windows ready"
  until_seen "the main window focused" 100 focus_main_window

  if [[ $phase == first ]]; then
    # The index lists the two conversations. The session switcher finds the pelican one by a
    # word of its prompt, and Return resumes it. Tried again (each try opens the switcher anew)
    # until the stand-in is asked to resume.
    # Far longer than it takes: a start beside many other suites under the sanitizers took 35 s.
    until_seen "the first index pass" 900 logged "first index pass settled"
    find_and_resume() {
      xdotool key ctrl+shift+k
      sleep 0.3
      xdotool type --delay 30 importer
      sleep 0.6
      xdotool key Return
      within 30 resumed
    }
    until_seen "the pelican conversation found and resumed" 10 find_and_resume
    until_seen "its title on the window" 100 titled "migrate the pelican importer"

    xdotool key ctrl+shift+n
    until_seen "the New Session sheet" 100 sheet_shown
    xdotool windowfocus --sync "$(sheets | tail -n 1)"
    # The folder menu has the keyboard; its type-ahead picks the other recent folder, and
    # Return is Start Session.
    xdotool type --delay 30 harbor
    xdotool key Return
    until_seen "the new session in the harbor folder" 200 eval '[[ -n $(harbor_pane) ]]'
    until_seen "the sheet closing" 100 eval '! sheet_shown'

    # The new session's terminal has the keyboard; where it has not, a click on it gives it.
    typed() { tmux -S "$socket" capture-pane -p -t "$(harbor_pane)" | grep -q "ahoy from the newcomer"; }
    type_into_terminal() {
      xdotool type --delay 20 "ahoy from the newcomer"
      within 30 typed && return 0
      xdotool mousemove --window "$window" $((WIDTH * 2 / 3)) $((HEIGHT / 2)) click 1
      return 1
    }
    until_seen "the typing in the new session's terminal" 3 type_into_terminal
  else
    until_seen "the sessions adopted" 300 logged "tmux: adopted 2 and"
  fi

  quit_keeping_sessions "$pid"
  trap - EXIT
}

if [[ ${1:-} == --in-display ]]; then
  shift
  in_display "$@"
  exit 0
fi
program=$1 claude=$2

for tool in Xvfb xauth mcookie tmux xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[[ -x $claude ]] || { echo "SKIP: claude is not installed at $claude (bash scripts/setup)"; exit 77; }

root=$(mktemp -d)
socket=$root/data/Corvane/tmux.sock
cleanup() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  for claude_socket in "$root"/claude-*.sock; do
    tmux -S "$claude_socket" kill-server 2>/dev/null || true
  done
  end_left_processes "$root" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

source "$(dirname "$0")/private-home.sh"

# The stand-in writes down how it was started, and offers what the application looks for in an
# agent's help.
export calls=$root/agent-calls.log socket
cat >"$HOME/bin/claude" <<AGENT
#!/bin/sh
case "\$1" in
  --version) echo "1.0.0 (Claude Code)"; exit 0 ;;
  --help) echo "Usage: claude [options]"; echo "  --resume --session-id"; exit 0 ;;
  -p) exit 1 ;;
esac
echo "\$*" >>"$calls"
exec sleep 600
AGENT

# --- Conversations written by the real claude --------------------------------------------------
# Its first screens are answered ahead in its own settings: onboarding done, the folders
# trusted, the stand-in key approved. Its service is a closed port, so it only records the
# prompt and retries; nothing leaves this computer.
mkdir -p "$HOME/work/pelican" "$HOME/work/harbor"
cat >"$HOME/.claude.json" <<SETTINGS
{"hasCompletedOnboarding": true, "theme": "dark",
 "customApiKeyResponses": {"approved": ["sk-offline-test"], "rejected": []},
 "projects": {"$HOME/work/pelican": {"hasTrustDialogAccepted": true},
              "$HOME/work/harbor": {"hasTrustDialogAccepted": true}}}
SETTINGS

transcript_with() { grep -rlsF "$1" "$HOME/.claude/projects" --include='*.jsonl' >/dev/null; }

converse() {
  local folder=$1 prompt=$2 name claude_socket
  name=$(basename "$folder")
  # A tmux server of its own for each: one whose last session was just killed is on its way out,
  # and a new session asked of it then fails with "server exited unexpectedly".
  claude_socket=$root/claude-$name.sock
  tmux -S "$claude_socket" new-session -d -s "$name" -x 120 -y 40 -c "$folder" \
    env -i HOME="$HOME" PATH=/usr/bin:/bin TERM=xterm-256color \
    ANTHROPIC_BASE_URL=http://127.0.0.1:9 ANTHROPIC_API_KEY=sk-offline-test "$claude"
  local screen
  within 600 eval 'screen=$(tmux -S "$claude_socket" capture-pane -p -t "$name"); [[ $screen == *"❯"* ]]' ||
    { echo "SKIP: claude showed no prompt; its screen was:"; echo "$screen"; exit 77; }
  tmux -S "$claude_socket" send-keys -t "$name" -l "$prompt"
  # Keys that arrive together are one paste to its prompt box: Return goes once the prompt shows.
  within 100 eval 'tmux -S "$claude_socket" capture-pane -p -t "$name" | grep -qF "$prompt"' ||
    { echo "SKIP: claude did not show the typed prompt"; exit 77; }
  tmux -S "$claude_socket" send-keys -t "$name" Enter
  within 300 transcript_with "$prompt" || {
    echo "SKIP: claude wrote no transcript; its screen was:"
    tmux -S "$claude_socket" capture-pane -p -t "$name"
    exit 77
  }
  tmux -S "$claude_socket" kill-session -t "$name"
}

converse "$HOME/work/pelican" "migrate the pelican importer to streams"
converse "$HOME/work/harbor" "tidy the harbor config loader"
export pelican_id
pelican_id=$(basename "$(grep -rlF pelican "$HOME/.claude/projects" --include='*.jsonl')" .jsonl)
[[ -n $pelican_id ]] || fail "no transcript of the pelican conversation"

# --- The window ---------------------------------------------------------------------------------
# One run of the program under its own virtual display; a display that never came up is tried
# again: the program did not start then.
run_window() {
  local phase=$1 log=$2 status
  for _ in 1 2 3; do
    rm -f "$log"
    status=0
    in_virtual_display "$0" --in-display "$phase" "$program" "$log" ||
      status=$?
    [[ $status -ne 0 && ! -e $log ]] || return "$status"
  done
  return "$status"
}

sessions() { tmux -S "$socket" list-sessions -F '#{session_name}' 2>/dev/null | sort; }

run_window first "$root/first.log" || fail "the first run (status $?)"
grep -q -- "--resume $pelican_id" "$calls" || fail "the pelican conversation was not resumed"
[[ $(sessions | wc -l) -eq 2 ]] || fail "expected the resumed and the new session to outlive the quit"
kept=$(sessions)
run_window second "$root/second.log" || fail "the second run (status $?)"
[[ $(sessions) == "$kept" ]] || fail "the sessions changed across the second start"
echo "listed, found, resumed, started, typed into, kept and adopted"
