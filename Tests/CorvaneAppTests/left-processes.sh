# Sourced by the end-to-end tests that start the program: ends what a test left running.

# Ends what the test left running under $1, whatever it did to the sockets there: every process
# whose arguments, working folder or environment name the folder (the program, its tmux server,
# the agents' stand-ins, the virtual display under the private home), what this shell still runs,
# and everything those started; never this shell or what it runs in. Each is stopped first, so that none starts
# another meanwhile, then killed by its pid.
end_left_processes() {
  local folder=$1 line rest pid parent up
  local -A parents=() skip=() left=()
  for stat in /proc/[0-9]*/stat; do
    { read -r line <"$stat"; } 2>/dev/null || continue
    pid=${stat#/proc/}
    pid=${pid%/stat}
    rest=${line##*) }
    read -r _ parent _ <<<"$rest"
    parents[$pid]=$parent
  done
  up=$$
  while [[ -n $up && $up -gt 1 && -z ${skip[$up]:-} ]]; do
    skip[$up]=1
    up=${parents[$up]:-}
  done
  local named
  named=$(
    grep -lsaF -- "$folder" /proc/[0-9]*/cmdline /proc/[0-9]*/environ
    find /proc/[0-9]*/cwd -maxdepth 0 \
      \( -lname "$folder" -o -lname "$folder/*" -o -lname "$folder (deleted)" \) 2>/dev/null
  ) || true
  for pid in $named; do
    pid=${pid#/proc/}
    pid=${pid%%/*}
    [[ -n ${parents[$pid]:-} && -z ${skip[$pid]:-} ]] && left[$pid]=1
  done
  local grew=1
  while [[ $grew == 1 ]]; do
    grew=0
    for pid in "${!parents[@]}"; do
      parent=${parents[$pid]}
      if [[ -z ${left[$pid]:-} && -z ${skip[$pid]:-} &&
        (-n ${left[$parent]:-} || $parent == "$$") ]]; then
        left[$pid]=1
        grew=1
      fi
    done
  done
  [[ ${#left[@]} -gt 0 ]] || return 0
  kill -STOP "${!left[@]}" 2>/dev/null || true
  kill -KILL "${!left[@]}" 2>/dev/null || true
  # Ended once gone, or once it only waits to be collected.
  local running
  for _ in $(seq 50); do
    running=0
    for pid in "${!left[@]}"; do
      { read -r line <"/proc/$pid/stat"; } 2>/dev/null || continue
      rest=${line##*) }
      [[ ${rest:0:1} == Z ]] || running=1
    done
    [[ $running == 1 ]] || return 0
    sleep 0.1
  done
}
