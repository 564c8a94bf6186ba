#!/usr/bin/env bash
# scripts/agents-on-path in a private home: with no agent on the login shell's PATH it names that
# PATH and the npm packages and offers the copies; --link links them into ~/.local/bin, which the
# login shell (a Debian-like ~/.profile) then finds; with both found it says nothing.
set -euo pipefail
script=$1

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export HOME=$root/home SHELL=/bin/bash
mkdir -p "$HOME" "$root/copies"
cat >"$HOME/.profile" <<'PROFILE'
PATH=/usr/bin:/bin
if [ -d "$HOME/.local/bin" ]; then PATH="$HOME/.local/bin:$PATH"; fi
export PATH
PROFILE
for agent in claude codex; do
  printf '#!/bin/sh\necho 1.0.0\n' >"$root/copies/$agent"
  chmod +x "$root/copies/$agent"
done

fail() {
  echo "FAILED: $1"
  echo "$said"
  exit 1
}

said=$("$script" "$root/copies" </dev/null)
[[ $said == *"claude was not found on your login shell's PATH (/usr/bin:/bin)."* ]] ||
  fail "the notice does not name the PATH searched"
[[ $said == *"npm install -g @anthropic-ai/claude-code"* && $said == *"npm install -g @openai/codex"* ]] ||
  fail "the npm packages are not named"
[[ $said == *"ln -s $root/copies/<name> ~/.local/bin/"* ]] || fail "the copies are not offered"
[[ ! -e $HOME/.local/bin ]] || fail "linked without being asked"

said=$("$script" --link "$root/copies" </dev/null)
[[ -L $HOME/.local/bin/claude && -L $HOME/.local/bin/codex ]] || fail "the copies were not linked"
[[ $said != *"is not on your login shell's PATH"* ]] || fail "a found link was reported missing"

said=$("$script" "$root/copies" </dev/null)
[[ -z $said ]] || fail "found agents still got a notice"
echo "agents-on-path names the PATH, offers and links the copies"
