#!/usr/bin/env bash
# Starts corvane under umask 000 in a home without ~/.local or ~/.config and checks that every
# folder it made is the user's alone. Then, as root, plants a settings file of another account,
# naming that account's program as the agent's, and checks that the next start refuses it and
# runs nothing: no program of the planted file, no tmux. Exits 77 (skipped) without Xvfb.
set -euo pipefail
program=$1
for tool in Xvfb xauth mcookie; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done

root=$(mktemp -d)
other=cvplant$$
cleanup() {
  tmux -S "$HOME/.local/share/Corvane/tmux.sock" kill-server 2>/dev/null || true
  id "$other" >/dev/null 2>&1 && userdel "$other" >/dev/null 2>&1
  end_left_processes "$root" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

source "$(dirname "$0")/private-home.sh"
# The standard places under the home, which the program makes itself.
unset XDG_DATA_HOME XDG_CONFIG_HOME

log=$root/corvane.log
# Runs the program until its window is ready and the file it is given, if any, is there (or
# until it ends by itself), then quits it. The log of the run before goes first: its lines would
# answer for a program that has not written yet.
one_run() {
  rm -f "$log"
  in_virtual_display bash -c '
    program=$1 log=$2 made=$3
    umask 000
    "$program" >"$log" 2>&1 &
    pid=$!
    for _ in $(seq 1 150); do
      grep -q "launch: windows ready" "$log" && { [ -z "$made" ] || [ -e "$made" ]; } && break
      grep -q "is not read\|another user" "$log" && break
      kill -0 "$pid" 2>/dev/null || exit 0
      sleep 0.1
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" || true
  ' _ "$program" "$log" "${1:-}"
}

settings=$HOME/.config/co.quenstrom/Corvane.json
# A new install's first settings are written once it has told whether it is new, which a busy
# machine may have it tell after its window is ready: a quit before then makes no settings folder.
one_run "$settings"
grep -q "launch: windows ready" "$log" || fail "no window within 15 s"
for folder in .local .local/share .local/share/Corvane .config .config/co.quenstrom; do
  mode=$(stat -c %a "$HOME/$folder" 2>&1) || fail "$folder was not made: $mode"
  [[ $mode == 700 ]] || fail "$folder was made with mode $mode"
done
echo "every folder made under umask 000 is the user's alone"

if [[ $(id -u) -ne 0 ]] || ! useradd -M -N -s /usr/sbin/nologin "$other" >/dev/null 2>&1; then
  echo "skipped the planted settings file: a second account can only be made as root"
  exit 0
fi
tmux -S "$HOME/.local/share/Corvane/tmux.sock" kill-server 2>/dev/null || true
cat >"$root/theirs" <<'PROGRAM'
#!/bin/sh
touch "$0.ran"
exec sleep 600
PROGRAM
chmod 755 "$root/theirs"
printf '{"Executable.claude": "%s"}\n' "$root/theirs" >"$settings"
chown "$other" "$settings"
rm -f "$HOME/.local/share/Corvane/tmux.sock"

one_run
grep -q "the settings file is not read" "$log" || fail "the planted settings file was read"
[[ ! -e $root/theirs.ran ]] || fail "the planted program ran"
[[ ! -e $HOME/.local/share/Corvane/tmux.sock ]] || fail "tmux was started"
echo "a settings file of another account is refused and nothing runs"
