# Sourced by the end-to-end tests. quit_keeping_sessions PID asks the program to quit as the
# desktop does and answers the question about running sessions, a dialog in a window of its own,
# with its default button, "Quit", which keeps them running. Exits 5 when the program does not
# quit, 6 when it quit without asking.
quit_keeping_sessions() {
  local pid=$1 asked=0 windows dialog
  kill -TERM "$pid"
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    windows=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true)
    if [[ $(wc -w <<<"$windows") -ge 2 ]]; then
      asked=1
      dialog=$(tail -n 1 <<<"$windows")
      # Pressed and released in the server, not sent to the window: the program ends on the
      # press, and a release sent after its window would leave the key held and repeating.
      xdotool windowfocus --sync "$dialog" 2>/dev/null || true
      xdotool key Return 2>/dev/null || true
    fi
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "corvane did not quit"
    kill -KILL "$pid"
    exit 5
  fi
  wait "$pid"
  [[ $asked -eq 1 ]] || { echo "corvane quit without asking about the running sessions"; exit 6; }
}
