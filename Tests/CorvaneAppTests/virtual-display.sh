# Sourced by the end-to-end tests that show the program's window.

# Runs the command under a virtual X server of its own (1600x1000, 24 bits), and ends the server
# after it. The server picks a display number nobody holds as it starts (xvfb-run -a picks one
# before, which another test may pick at the same time, and then one server refuses the other's
# clients), admits only clients with its cookie, and stays as it is when its last client goes
# (a server that resets then refuses a program that connects meanwhile, as one a program opens
# just before it quits). Answers the command's status; 1 when no server came up.
in_virtual_display() {
  local auth number cookie server status=0
  auth=$(mktemp "${TMPDIR:-/tmp}/display-auth.XXXXXX")
  number=$(mktemp "${TMPDIR:-/tmp}/display-number.XXXXXX")
  cookie=$(mcookie)
  # The server takes the cookie of every entry, whatever display the entry names.
  xauth -f "$auth" add :0 . "$cookie"
  Xvfb -displayfd 3 -auth "$auth" -nolisten tcp -noreset -screen 0 1600x1000x24 3>"$number" \
    2>/dev/null &
  server=$!
  local display=''
  for _ in $(seq 200); do
    display=$(<"$number")
    [[ -z $display ]] || break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  if [[ -z $display ]]; then
    kill "$server" 2>/dev/null || true
    rm -f "$auth" "$number"
    return 1
  fi
  xauth -f "$auth" add ":$display" . "$cookie"
  DISPLAY=":$display" XAUTHORITY="$auth" "$@" || status=$?
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -f "$auth" "$number"
  return "$status"
}
