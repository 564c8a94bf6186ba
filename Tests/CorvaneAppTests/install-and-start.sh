#!/usr/bin/env bash
# Installs the build under a prefix chosen only now, as the README does with ~/.local: the desktop
# entry passes desktop-file-validate, its Exec names the program installed there, and that program
# starts and quits cleanly. A prefix with a space gets a quoted Exec that still validates.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v desktop-file-validate >/dev/null; then
  echo "SKIP: desktop-file-validate is missing (scripts/setup installs it)"
  exit 77
fi

# Inside the build folder: a copy installed under a temporary folder is misplaced, and would only
# offer to copy itself to the install folder.
root=$(mktemp -d "$build/install-under-prefix.XXXXXX")
trap 'rm -rf "$root"' EXIT

# Prints the entry's Exec value after checking the entry; fails on any complaint, hints included.
installed_exec() {
  local prefix=$1
  cmake --install "$build" --prefix "$prefix" >/dev/null
  local entry=$prefix/share/applications/co.quenstrom.Corvane.desktop
  local complaints
  complaints=$(desktop-file-validate "$entry" 2>&1) || true
  if [[ -n $complaints ]]; then
    echo "FAILED: desktop-file-validate: $complaints" >&2
    return 1
  fi
  sed -n 's/^Exec=//p' "$entry"
}

plain=$root/home/.local
exec_plain=$(installed_exec "$plain")
if [[ $exec_plain != "$plain/bin/corvane" ]]; then
  echo "FAILED: Exec is '$exec_plain', not the installed $plain/bin/corvane"
  exit 1
fi

spaced="$root/my apps"
exec_spaced=$(installed_exec "$spaced")
if [[ $exec_spaced != "\"$spaced/bin/corvane\"" ]]; then
  echo "FAILED: Exec is '$exec_spaced', not the quoted \"$spaced/bin/corvane\""
  exit 1
fi

"$here/start-and-quit.sh" "$exec_plain"
