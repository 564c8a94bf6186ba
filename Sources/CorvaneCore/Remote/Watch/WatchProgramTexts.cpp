/*
 * Holds the three programs that a watch channel runs on the machine and hands them out as one
 * shared value. The shell body gathers the state of files, panes and processes each tick and
 * prints it as marked sections. The reducer reads that stream, remembers the last state and prints
 * the differences with a summary line. The third program runs inside the shell body, on Linux, and
 * picks the agents out of the process tree. Shell and reducer share the mark, the section names
 * and the control words, so a change to one of these must be made in both.
 */
#include "CorvaneCore/Remote/Scripts/RemoteProcessLiveness.h"
#include "CorvaneCore/Remote/Watch/WatchChannelScript.h"
#include "model/Json.h"

// The fixed texts of the watch program. The shell body is POSIX sh (dash runs it); the awk
// programs use only what mawk, gawk, BSD awk and BusyBox awk all have.

namespace corvane::core {

namespace {

// Sections run in a fixed order because they hand each other variables: small and pid fill
// cv_named for agent, small fills cv_ids for file, agent leaves cv_codex and cv_fds for fd, and fd
// adds to cv_hot for file. A section ends with ok, failed or gone, and the reducer removes missing
// records just after ok, so a failed read must set cv_ok. Outside a one-tick run, full listings
// fall where (tick - 1) % CV_FULL_EVERY is 0, so on 1, 16 and 31 for 15, and on each tick until
// one has succeeded.
constexpr std::string_view shellBody = R"cvtext(cv_nl='
'
cv_has() {
  case "/$1/" in */claude/* | */codex/*) return 0 ;; esac
  return 1
}
cv_is_codex() {
  case "/$1/" in */codex/*) return 0 ;; esac
  return 1
}
cv_escape() {
  case $1 in
  *[][*?\\]*) cv_e=$(printf '%s\n' "$1" | sed 's/[][*?\\]/\\&/g') ;;
  *) cv_e=$1 ;;
  esac
}
cv_physical() {
  if cd -P "$1" 2>/dev/null; then
    cv_r=$PWD
    cd /
  else
    cv_r=$1
  fi
}
cv_say_root() {
  cv_physical "$1"
  [ "$cv_r" = "$1" ] || printf '%s resolved %s\t%s\n' "$CV_MARK" "$1" "$cv_r"
}
cv_roots() {
  cv_root_patterns
  cv_physical "$CV_CODEX_SESSIONS"
  cv_cs=$cv_r
  [ "$cv_cs" = "$CV_CODEX_SESSIONS" ] ||
    printf '%s resolved %s\t%s\n' "$CV_MARK" "$CV_CODEX_SESSIONS" "$cv_cs"
  cv_physical "$CV_CODEX_LOCKS"
  cv_cl=$cv_r
  [ "$cv_cl" = "$CV_CODEX_LOCKS" ] ||
    printf '%s resolved %s\t%s\n' "$CV_MARK" "$CV_CODEX_LOCKS" "$cv_cl"
  # Open files come back from the kernel with every link resolved.
  if [ "$cv_cs" != "$cv_cs_was" ] || [ -z "$cv_csf" ]; then
    cv_escape "$cv_cs"
    cv_csf=$cv_e
    cv_cs_was=$cv_cs
  fi
  if [ "$cv_cl" != "$cv_cl_was" ] || [ -z "$cv_clf" ]; then
    cv_escape "$cv_cl"
    cv_clf=$cv_e
    cv_cl_was=$cv_cl
  fi
}
# 0: a folder to look in; 1: not there; 2: cannot be told.
cv_look() {
  if [ -d "$1" ]; then
    case $cv_absent in *"$cv_nl$1$cv_nl"*) cv_absent= ;; esac
    return 0
  fi
  case $cv_absent in *"$cv_nl$1$cv_nl"*) return 1 ;; esac
  [ -e "$1" ] && return 1
  cv_err=$(LC_ALL=C ls -d "$1/." 2>&1 >/dev/null) && return 0
  case $cv_err in
  *"No such file or directory"*)
    cv_absent=$cv_absent$cv_nl$1$cv_nl
    return 1
    ;;
  esac
  return 2
}
cv_dir() {
  cv_look "$1"
  case $? in
  1) return 1 ;;
  0)
    if [ -r "$1" ] && [ -x "$1" ]; then
      printf '%s folder %s\n' "$CV_MARK" "$1"
      return 0
    fi
    ;;
  esac
  printf '%s denied %s\n' "$CV_MARK" "$1"
  return 1
}
# Reads standard input whole into cv_text, a last line without newline included.
cv_read_text() {
  cv_text=
  while IFS= read -r cv_line || [ -n "$cv_line" ]; do
    cv_text=$cv_text$cv_line$cv_nl
  done
}
cv_small_in() {
  cv_look "$1"
  case $? in
  1) return 0 ;;
  0) [ -r "$1" ] && [ -x "$1" ] ;;
  *) false ;;
  esac || {
    printf '%s denied %s\n' "$CV_MARK" "$1"
    return 0
  }
  printf '%s folder %s\n' "$CV_MARK" "$1"
  for cv_f in "$1"/*; do
    case ${cv_f##*/} in $2) ;; *) continue ;; esac
    [ -f "$cv_f" ] || continue
    if cv_read_text 2>/dev/null <"$cv_f"; then
      printf '%s small %s\n%s%s end\n' "$CV_MARK" "$cv_f" "$cv_text" "$CV_MARK"
      cv_i=
      case $cv_text in
      *'"sessionId":"'*) cv_i=${cv_text#*'"sessionId":"'} ;;
      *'"sessionId": "'*) cv_i=${cv_text#*'"sessionId": "'} ;;
      esac
      cv_i=${cv_i%%'"'*}
      case $cv_i in '' | *[!A-Za-z0-9-]*) ;; *) cv_ids="$cv_ids $cv_i" ;; esac
      cv_n=${cv_f##*/}
      cv_n=${cv_n%%.*}
      case $cv_n in '' | *[!0-9]*) ;; *) cv_named="$cv_named $cv_n" ;; esac
    elif [ -e "$cv_f" ]; then
      if [ -r "$cv_f" ]; then
        cv_ok=failed
      else
        printf '%s denied %s\n' "$CV_MARK" "$cv_f"
      fi
    fi
  done
}
cv_section() {
  printf '%s section %s\n' "$CV_MARK" "$1"
  cv_ok=ok
  "cv_section_$1"
  printf '%s done %s %s\n' "$CV_MARK" "$1" "$cv_ok"
}
cv_section_small() {
  cv_ids=
  cv_named=
  cv_small_patterns
}
cv_section_pid() {
  [ -n "$CV_RUNTIME" ] || return 0
  cv_lf=$CV_RUNTIME/launches
  cv_look "$cv_lf"
  case $? in
  1)
    # Gone with the runtime folder, the pid files say nothing of the launches that wrote them.
    cv_look "$CV_RUNTIME"
    [ $? -ne 1 ] || cv_ok=gone
    return 0
    ;;
  2)
    cv_ok=failed
    return 0
    ;;
  esac
  if ! [ -r "$cv_lf" ] || ! [ -x "$cv_lf" ]; then
    cv_ok=failed
    return 0
  fi
  for cv_f in "$cv_lf"/*/pid; do
    [ -f "$cv_f" ] || continue
    cv_line=
    IFS= read -r cv_line 2>/dev/null <"$cv_f"
    case $cv_line in
    '' | *[!0-9]*) [ -r "$cv_f" ] || cv_ok=failed ;;
    *)
      cv_d=${cv_f%/pid}
      printf '%s %s\n' "${cv_d##*/}" "$cv_line"
      cv_named="$cv_named $cv_line"
      ;;
    esac
  done
}
cv_section_pane() {
  [ -n "$CV_TMUX" ] && [ -n "$CV_RUNTIME" ] || return 0
  cv_sock=$CV_RUNTIME/tmux.sock
  cv_fmt='#{pane_id} #{pane_pid} #{pane_dead} #{pane_dead_status} #{pane_dead_signal} #{session_name}'
  if [ -e "$cv_sock" ]; then
    if cv_out=$("$CV_TMUX" -u -S "$cv_sock" list-panes -a -F "$cv_fmt" 2>/dev/null); then
      [ -z "$cv_out" ] || printf '%s\n' "$cv_out"
      return 0
    fi
    cv_err=$("$CV_TMUX" -u -S "$cv_sock" list-panes -a -F "$cv_fmt" 2>&1 >/dev/null)
    case $cv_err in
    'no server running on'*) return 0 ;;
    'error connecting to'*'(No such file or directory)'*) return 0 ;;
    esac
    cv_ok=failed
    return 0
  fi
  # An empty pane list ends every session hosted here: say so only when it is known. The
  # folder was there at the connect, so its absence says nothing of the server, which may still
  # run without its socket.
  cv_look "$CV_RUNTIME"
  case $? in
  1)
    cv_ok=gone
    return 0
    ;;
  0) [ -x "$CV_RUNTIME" ] && return 0 ;;
  esac
  cv_ok=failed
}
cv_section_agent() {
  cv_codex=
  cv_fds=
  cv_fdok=0
  if [ "$CV_OS" = linux ]; then
    cv_agents_linux || cv_ok=failed
  else
    cv_agents_darwin || cv_ok=failed
  fi
}
cv_agents_linux() {
  cv_try=1
  until cv_out=$(find "$CV_PROC"/[0-9]*/exe -maxdepth 0 \( -user "$cv_uid" -printf '%h %U %l\n' \) \
    -o -printf '%h %U\n' 2>/dev/null |
    CV_PROC=$CV_PROC CV_NAMED=$cv_named CV_UID=$cv_uid CV_SELF=$$ CV_NUL=$cv_nul \
      CV_PASSED=$cv_passed "$cv_awk" "$CV_AGENTS"); do
    # mawk gives up (status 2) at a read error, which a process's file gives when the process
    # ends while it is read: the table is read again.
    [ $? -eq 2 ] && [ "$cv_try" -lt 3 ] || return 1
    cv_try=$((cv_try + 1))
  done
  # Split at newlines with IFS: pattern removal is quadratic in dash.
  IFS=$cv_nl
  set -f
  set -- $cv_out
  IFS=$cv_ifs
  set +f
  case $1 in 'ctl|'*) ;; *) return 1 ;; esac
  cv_ctl=${1#ctl|}
  shift
  [ $# -eq 0 ] || printf '%s\n' "$@"
  IFS='|'
  set -f
  set -- $cv_ctl
  IFS=$cv_ifs
  set +f
  cv_own=$1
  cv_codex=$2
  cv_passed=$3
  set --
  for cv_p in $cv_own; do set -- "$@" "$CV_PROC/$cv_p/cwd"; done
  for cv_p in $cv_codex; do
    if [ -r "$CV_PROC/$cv_p/fd" ] && [ -x "$CV_PROC/$cv_p/fd" ]; then
      set -- "$@" "$CV_PROC/$cv_p/fd"
    elif [ -d "$CV_PROC/$cv_p" ]; then
      printf '%s fd unreadable\n' "$cv_p"
    fi
  done
  [ $# -gt 0 ] || return 0
  cv_fdok=1
  cv_out=$(find "$@" -maxdepth 1 \( -name cwd -printf 'c %h %l\n' \) \
    -o \( \( -lname "$cv_csf/*" -o -lname "$cv_clf/*" \) -printf 'f %h %l\n' \) 2>/dev/null) ||
    cv_fdok=0
  IFS=$cv_nl
  set -f
  set -- $cv_out
  IFS=$cv_ifs
  set +f
  for cv_l; do
    case $cv_l in
    'c '*)
      cv_l=${cv_l#"c $CV_PROC/"}
      cv_p=${cv_l%%[!0-9]*}
      cv_l=${cv_l#"$cv_p "}
      [ -z "$cv_l" ] || printf '%s cwd %s\n' "$cv_p" "$cv_l"
      ;;
    'f '*) cv_fds=$cv_fds${cv_l#f }$cv_nl ;;
    esac
  done
  return 0
}
cv_agents_darwin() {
  cv_out=$(TZ=UTC LC_ALL=C ps -A -o pid=,ppid=,uid=,stat=,lstart=,comm= 2>/dev/null |
    CV_NAMED=$cv_named CV_UID=$cv_uid "$cv_awk" '
    function has(p) { return index("/" p "/", "/claude/") || index("/" p "/", "/codex/") }
    BEGIN {
      split(ENVIRON["CV_NAMED"], w, " "); for (k in w) named[w[k]] = 1
      me = ENVIRON["CV_UID"]
    }
    $1 ~ /^[0-9]+$/ && NF >= 10 {
      p = $1; parent[p] = $2; owner[p] = $3; state[p] = $4
      start[p] = $5 " " $6 " " $7 " " $8 " " $9
      c = $0
      for (i = 1; i <= 9; i++) sub(/^[ \t]*[^ \t]+/, "", c)
      sub(/^[ \t]+/, "", c)
      comm[p] = c; order[++n] = p
    }
    END {
      for (i = 1; i <= n; i++) {
        p = order[i]; c = comm[p]; last = c; sub(/.*\//, "", last)
        # A process of another account cannot write the files of this one, and one that has
        # ended, though not yet collected, runs nothing.
        if (owner[p] != me || state[p] ~ /^Z/) continue
        if (!(p in named) && !has(c) && last != "node") continue
        chain = ""; q = parent[p]
        for (k = 0; k < 64 && q != "" && q != "0"; k++) {
          chain = chain " " q
          if (q == "1" || !(q in parent)) break
          q = parent[q]
        }
        print p " " parent[p] " " start[p] "|" chain
      }
    }') || return 1
  [ -n "$cv_out" ] || return 0
  cv_pids=
  IFS=$cv_nl
  set -f
  for cv_l in $cv_out; do cv_pids=${cv_pids:+$cv_pids,}${cv_l%% *}; done
  IFS=$cv_ifs
  set +f
  cv_args=$(ps -ww -o pid=,args= -p "$cv_pids" 2>/dev/null)
  cv_lsof=$(lsof -a -d cwd,txt -Fn -p "$cv_pids" 2>/dev/null)
  IFS=$cv_nl
  set -f
  for cv_l in $cv_out; do
    cv_p=${cv_l%% *}
    cv_rest=${cv_l#* }
    cv_parent=${cv_rest%% *}
    cv_rest=${cv_rest#* }
    cv_start=${cv_rest%%|*}
    cv_rest=${cv_rest#*|}
    cv_chain=$cv_rest
    cv_listed=
    cv_a=
    for cv_m in $cv_args; do
      cv_m=${cv_m#"${cv_m%%[! ]*}"}
      case $cv_m in
      "$cv_p" | "$cv_p "*)
        cv_listed=1
        cv_a=${cv_m#"$cv_p"}
        cv_a=${cv_a#"${cv_a%%[! ]*}"}
        ;;
      esac
    done
    [ -n "$cv_listed" ] || continue
    cv_x=
    cv_w=
    cv_in=
    cv_fd=
    for cv_m in $cv_lsof; do
      case $cv_m in
      p*) if [ "${cv_m#p}" = "$cv_p" ]; then cv_in=1; else cv_in=; fi ;;
      f*) cv_fd=${cv_m#f} ;;
      n*)
        [ -n "$cv_in" ] || continue
        case $cv_fd in
        cwd) cv_w=${cv_m#n} ;;
        txt) [ -n "$cv_x" ] || cv_x=${cv_m#n} ;;
        esac
        ;;
      esac
    done
    cv_has "$cv_x" || cv_has "${cv_a%% *}" || continue
    printf '%s proc %s %s\n' "$cv_p" "$cv_parent" "$cv_start"
    [ -z "$cv_x" ] || printf '%s exe %s\n' "$cv_p" "$cv_x"
    [ -z "$cv_w" ] || printf '%s cwd %s\n' "$cv_p" "$cv_w"
    printf '%s args %s\n' "$cv_p" "$cv_a"
    printf '%s chain%s\n' "$cv_p" "$cv_chain"
    if cv_is_codex "$cv_x" || cv_is_codex "${cv_a%% *}"; then
      cv_codex="$cv_codex $cv_p"
    fi
  done
  IFS=$cv_ifs
  set +f
  return 0
}
# Prints one open file of a Codex process in the declared form of its folder.
cv_open_file() {
  case $2 in
  "$cv_cs"/*) cv_t=$CV_CODEX_SESSIONS${2#"$cv_cs"} ;;
  "$cv_cl"/*) cv_t=$CV_CODEX_LOCKS${2#"$cv_cl"} ;;
  *) cv_t=$2 ;;
  esac
  case $cv_t in
  "$CV_CODEX_SESSIONS"/*)
    printf '%s %s\n' "$1" "$cv_t"
    case $cv_t in *.jsonl) cv_hot=$cv_hot$cv_t$cv_nl ;; esac
    ;;
  "$CV_CODEX_LOCKS"/*) printf '%s %s\n' "$1" "$cv_t" ;;
  esac
}
# Lines of "<proc>/<pid>/fd <target>".
cv_open_lines() {
  IFS=$cv_nl
  set -f
  set -- $1
  IFS=$cv_ifs
  set +f
  for cv_l; do
    cv_l=${cv_l#"$CV_PROC/"}
    cv_p=${cv_l%%/*}
    case $cv_p in '' | *[!0-9]*) continue ;; esac
    cv_open_file "$cv_p" "${cv_l#"$cv_p/fd "}"
  done
}
cv_open_files() {
  if [ "$CV_OS" = linux ]; then
    cv_pids=$*
    set --
    for cv_q in $cv_pids; do
      [ -r "$CV_PROC/$cv_q/fd" ] && [ -x "$CV_PROC/$cv_q/fd" ] && set -- "$@" "$CV_PROC/$cv_q/fd"
    done
    [ $# -gt 0 ] || return 0
    cv_fl=$(find "$@" -mindepth 1 -maxdepth 1 \( -lname "$cv_csf/*" -o -lname "$cv_clf/*" \) \
      -printf '%h %l\n' 2>/dev/null) || return 1
    cv_open_lines "$cv_fl"
    return 0
  fi
  cv_pids=
  for cv_q; do cv_pids=${cv_pids:+$cv_pids,}$cv_q; done
  cv_fl=$(lsof -Fn -p "$cv_pids" 2>/dev/null) || return 1
  IFS=$cv_nl
  set -f
  set -- $cv_fl
  IFS=$cv_ifs
  set +f
  for cv_l; do
    case $cv_l in
    p*) cv_p=${cv_l#p} ;;
    n*) cv_open_file "$cv_p" "${cv_l#n}" ;;
    esac
  done
  return 0
}
cv_section_fd() {
  # Without the agents an empty answer would drop every lock known to be held.
  if [ "$cv_agent_ok" != ok ]; then
    cv_ok=failed
    return 0
  fi
  if [ "$cv_fdok" = 1 ]; then
    cv_open_lines "$cv_fds"
    return 0
  fi
  [ -n "$cv_codex" ] || return 0
  cv_open_files $cv_codex && return 0
  for cv_q in $cv_codex; do
    cv_open_files "$cv_q" || { cv_runs "$cv_q" && cv_ok=failed; }
  done
}
cv_section_file() {
  if [ "$cv_full" = 1 ]; then
    cv_full_patterns
    return 0
  fi
  # A one-tick read lists no folder, but the survey of Codex's threads asks whether Codex has
  # made its lock folder since the last full listing.
  [ "$CV_ONCE" != 1 ] || cv_dir "$CV_CODEX_LOCKS" || :
  if [ -n "$CV_TRANSCRIPTS" ]; then
    for cv_i in $cv_ids; do cv_transcript_of "$cv_i"; done
  fi
  set --
  IFS=$cv_nl
  set -f
  for cv_f in $cv_hot; do
    [ -f "$cv_f" ] && [ ! -h "$cv_f" ] && set -- "$@" "$cv_f"
  done
  IFS=$cv_ifs
  set +f
  [ $# -gt 0 ] || return 0
  cv_list_files "$@" 2>/dev/null || cv_ok=failed
}
# Reads a list file: its generation into cv_g and the lines after it into cv_ll.
cv_read_whole() {
  cv_g=
  cv_ll=
  IFS= read -r cv_g || [ -n "$cv_g" ] || return 0
  while IFS= read -r cv_line || [ -n "$cv_line" ]; do
    cv_ll=$cv_ll$cv_line$cv_nl
  done
}
cv_read_list() {
  cv_lg=0
  cv_ll=
  [ -n "$CV_RUNTIME" ] && [ -e "$CV_RUNTIME/$1" ] || return 0
  cv_first=
  IFS= read -r cv_first 2>/dev/null <"$CV_RUNTIME/$1"
  if [ "$1" = dirs ]; then
    cv_was=$cv_dirs_gen
    cv_wl=$cv_dirs_lines
  else
    cv_was=$cv_files_gen
    cv_wl=$cv_files_lines
  fi
  # A generation is never written twice, and dash reads a byte a system call.
  if [ -n "$cv_first" ] && [ "$cv_first" = "$cv_was" ]; then
    cv_lg=$cv_first
    cv_ll=$cv_wl
    return 0
  fi
  if ! cv_read_whole 2>/dev/null <"$CV_RUNTIME/$1"; then
    cv_ll=
    return 1
  fi
  case $cv_g in
  '' | *[!0-9]*)
    cv_ll=
    return 1
    ;;
  esac
  cv_lg=$cv_g
  [ "$cv_lg" -ge "$CV_LISTS_SINCE" ] 2>/dev/null || cv_ll=
  if [ "$1" = dirs ]; then
    cv_dirs_gen=$cv_lg
    cv_dirs_lines=$cv_ll
  else
    cv_files_gen=$cv_lg
    cv_files_lines=$cv_ll
  fi
  return 0
}
cv_sections_watched() {
  cv_dr=1
  cv_read_list dirs || cv_dr=0
  cv_dg=$cv_lg
  cv_dll=$cv_ll
  cv_fr=1
  cv_read_list files || cv_fr=0
  cv_fg=$cv_lg
  cv_fll=$cv_ll
  cv_t1=$(((cv_tick - 1) % CV_FULL_EVERY))
  cv_key="$cv_dr $cv_fr $cv_dg $cv_fg"
  IFS=$cv_nl
  set -f
  if [ "$cv_key" != "$cv_wkey" ]; then
    cv_wkey=$cv_key
    cv_wsame=
    cv_wdirs=
    cv_wfiles=
    for cv_l in $cv_dll; do
      cv_num=${cv_l%% *}
      cv_p=${cv_l#* }
      [ "$cv_num" != "$cv_l" ] || continue
      case $cv_num in '' | *[!0-9]*) continue ;; esac
      [ "$cv_num" -gt 0 ] 2>/dev/null || continue
      case $cv_p in /*) ;; *) continue ;; esac
      cv_wdirs=$cv_wdirs$cv_num' '$cv_p$cv_nl
    done
    for cv_l in $cv_fll; do
      case $cv_l in /*) cv_wfiles=$cv_wfiles$cv_l$cv_nl ;; esac
    done
    cv_wpaths=
    for cv_l in $cv_wdirs; do cv_wpaths=$cv_wpaths${cv_l#* }$cv_nl; done
    cv_wpaths=$cv_wpaths$cv_wfiles
  fi
  set -- $cv_wpaths
  cv_st=
  if [ $# -gt 0 ]; then
    cv_st=$(exec CV_STAT_WATCHED 2>/dev/null)
  fi
  if [ -n "$cv_wsame" ] && [ "$cv_t1" -ne 0 ] && [ "$cv_st" = "$cv_stprev" ]; then
    IFS=$cv_ifs
    set +f
    printf '%s section dir\n%s gen %s\n%s same\n%s done dir ok\n%s section files\n%s gen %s\n%s same\n%s done files ok\n' \
      "$CV_MARK" "$CV_MARK" "$cv_dg" "$CV_MARK" "$CV_MARK" "$CV_MARK" "$CV_MARK" "$cv_fg" \
      "$CV_MARK" "$CV_MARK"
    return 0
  fi
  cv_stprev=$cv_st
  cv_t5=$(((cv_tick - 1) % 5))
  cv_tb=$(((cv_tick - 1) % (5 * CV_FULL_EVERY)))
  set -- $cv_st
  cv_dout=
  cv_tolist=
  cv_kept=
  cv_seenl=
  cv_again=
  cv_pending=
  for cv_l in $cv_wdirs; do
    cv_num=${cv_l%% *}
    cv_d=${cv_l#* }
    if [ $# -gt 0 ] && [ "${1%%"$cv_tab"*}" = "$cv_d" ]; then
      cv_lk=$1
      shift
    else
      cv_look "$cv_d"
      case $? in
      0) cv_lk="$cv_d$cv_tab?" ;;
      1)
        cv_dout="$cv_dout$CV_MARK dirmissing $cv_d$cv_nl"
        continue
        ;;
      *)
        cv_dout="$cv_dout$CV_MARK denied $cv_d$cv_nl"
        continue
        ;;
      esac
    fi
    case "$cv_nl$cv_dprev" in *"$cv_nl$cv_lk$cv_nl"*) cv_chg= ;; *) cv_chg=1 ;; esac
    case "$cv_nl$cv_dagain" in *"$cv_nl$cv_d$cv_nl"*) cv_ag=1 ;; *) cv_ag= ;; esac
    cv_do=
    if [ "$cv_num" -eq 1 ] 2>/dev/null; then
      if [ -n "$cv_chg" ] || [ "$cv_t1" -eq 0 ] || [ -n "$cv_ag" ]; then cv_do=1; fi
    elif [ "$cv_t5" -eq 0 ]; then
      if [ -n "$cv_chg" ] || [ "$cv_tb" -eq 0 ]; then cv_do=1; fi
    fi
    if [ -n "$cv_do" ]; then
      if [ -r "$cv_d" ] && [ -x "$cv_d" ]; then
        cv_dout="$cv_dout$CV_MARK dirlist $cv_d$cv_nl"
        cv_tolist=$cv_tolist$cv_d$cv_nl
        cv_seenl=$cv_seenl$cv_lk$cv_nl
        # Times come from a coarse clock: a change just after this listing may not move it.
        if [ "$cv_num" -eq 1 ] 2>/dev/null && [ -n "$cv_chg" ]; then cv_again=$cv_again$cv_d$cv_nl; fi
      else
        cv_dout="$cv_dout$CV_MARK denied $cv_d$cv_nl"
        cv_kept=$cv_kept$cv_lk$cv_nl
      fi
    else
      cv_dout="$cv_dout$CV_MARK dirkeep $cv_d$cv_nl"
      if [ -z "$cv_chg" ]; then
        cv_kept=$cv_kept$cv_lk$cv_nl
      else
        cv_pending=1
      fi
      [ -z "$cv_ag" ] || cv_again=$cv_again$cv_d$cv_nl
    fi
  done
  cv_fout=
  cv_flook=
  cv_fok=ok
  for cv_f in $cv_wfiles; do
    if [ $# -gt 0 ] && [ "${1%%"$cv_tab"*}" = "$cv_f" ]; then
      cv_fout="$cv_fout$CV_MARK filelist $cv_f$cv_nl"
      cv_flook=$cv_flook$1$cv_nl
      shift
    elif [ -e "$cv_f" ] || [ -h "$cv_f" ]; then
      cv_fout="$cv_fout$CV_MARK filelist $cv_f$cv_nl"
      cv_fok=failed
    else
      cv_p=${cv_f%/*}
      [ -n "$cv_p" ] || cv_p=/
      cv_look "$cv_p"
      case $? in
      1) cv_gone=1 ;;
      0) if [ -x "$cv_p" ]; then cv_gone=1; else cv_gone=; fi ;;
      *) cv_gone= ;;
      esac
      if [ -n "$cv_gone" ]; then
        cv_fout="$cv_fout$CV_MARK filegone $cv_f$cv_nl"
      else
        cv_fout="$cv_fout$CV_MARK denied $cv_f$cv_nl"
      fi
    fi
  done
  printf '%s section dir\n' "$CV_MARK"
  cv_dok=ok
  if [ "$cv_dr" = 0 ]; then
    cv_dok=failed
  else
    printf '%s gen %s\n%s' "$CV_MARK" "$cv_dg" "$cv_dout"
    cv_dprev=$cv_kept
    if [ -n "$cv_tolist" ]; then
      set -- $cv_tolist
      IFS=$cv_ifs
      if cv_list_dirs "$@" 2>/dev/null; then
        cv_dprev=$cv_kept$cv_seenl
      else
        cv_dok=failed
      fi
    fi
    cv_dagain=$cv_again
  fi
  IFS=$cv_ifs
  set +f
  printf '%s done dir %s\n' "$CV_MARK" "$cv_dok"
  printf '%s section files\n' "$CV_MARK"
  if [ "$cv_fr" = 0 ]; then
    cv_fok=failed
  else
    printf '%s gen %s\n%s%s' "$CV_MARK" "$cv_fg" "$cv_fout" "$cv_flook"
  fi
  printf '%s done files %s\n' "$CV_MARK" "$cv_fok"
  if [ "$cv_dok" = ok ] && [ "$cv_fok" = ok ] && [ -z "$cv_pending" ] && [ -z "$cv_again" ]; then
    cv_wsame=1
  else
    cv_wsame=
  fi
}
cv_main() {
  cv_uid=$(id -u)
  cv_nul=0
  if [ "$CV_OS" = linux ] &&
    [ "$(printf 'a\000b\000' | "$cv_awk" 'BEGIN { RS = "\0" } END { print NR }' 2>/dev/null)" = 2 ]; then
    cv_nul=1
  fi
  cv_tick=0
  cv_seen_full=0
  cv_absent=
  cv_passed=
  cv_cs_was=
  cv_cl_was=
  cv_csf=
  cv_clf=
  cv_dirs_gen=
  cv_dirs_lines=
  cv_files_gen=
  cv_files_lines=
  cv_wkey=
  cv_wsame=
  cv_stprev=
  cv_dprev=
  cv_dagain=
  cv_tab=$(printf '\t')
  cv_cr=$(printf '\r')
  cv_ifs=" $cv_tab$cv_nl"
  IFS=$cv_ifs
  cd /
  while :; do
    cv_tick=$((cv_tick + 1))
    cv_full=0
    if [ "$CV_ONCE" != 1 ]; then
      if [ "$cv_seen_full" = 0 ] || [ $(((cv_tick - 1) % CV_FULL_EVERY)) -eq 0 ]; then
        cv_full=1
      fi
    fi
    if [ "$cv_full" = 1 ] || [ $(((cv_tick - 1) % 5)) -eq 0 ]; then cv_passed=; fi
    printf '%s begin %s\n' "$CV_MARK" "$cv_full"
    cv_roots
    cv_hot=
    cv_section small
    cv_section pid
    cv_section pane
    cv_section agent
    cv_agent_ok=$cv_ok
    cv_section fd
    cv_section file
    cv_file_ok=$cv_ok
    [ "$CV_ONCE" = 1 ] || cv_sections_watched
    printf '%s tick\n' "$CV_MARK"
    if [ "$cv_full" = 1 ] && [ "$cv_file_ok" = ok ]; then cv_seen_full=1; fi
    [ "$CV_ONCE" != 1 ] || return 0
    sleep "$CV_INTERVAL"
  done
}
)cvtext";

// so and sf hold what was last reported, while reset clears the arrays of one tick. finish
// compares them: a record in so goes when its section ended ok without it, a file in sf when a
// full listing ended ok without it and no denied folder covers it. A file at "5 100 17.25" is
// printed as "5 100 17" but kept with its fraction, so a move to 17.75 still sends a line. Keys
// are gathered before they are deleted, since awks differ on deleting inside a for-in loop. fflush
// sends each tick at once.
constexpr std::string_view reducerProgram =
    R"cvtext(# Remembers the last tick and prints only what changed, then one summary line per tick.
function clear(a) { split("", a) }
function reset() {
  clear(cf); clear(co); clear(done); clear(denied); clear(folders); clear(resolved)
  clear(saw); clear(gen); clear(dl); clear(inl); clear(dmiss); clear(cnt); clear(rem)
  clear(drop); clear(fl); clear(fgone); clear(wden)
  dropped = 0; sec = ""; col = 0; cpath = ""; clines = 0; clast = ""
}
function bad(t) { return index(t, tab) || index(t, cr) }
function put(s, k, v) {
  if (bad(k) || bad(v)) dropped++
  else co[s tab k] = v
}
function letter(v,   b, c) {
  b = index(v, " ")
  if (b >= 2) {
    c = substr(v, 1, 1)
    if (c == "-") c = "f"
    v = c substr(v, b)
  }
  return v
}
function folderof(p,   f) {
  f = p
  sub(/\/[^\/]*$/, "", f)
  return f == "" ? "/" : f
}
function under(p,   d) {
  for (d in denied) if (p == d || index(p, d "/") == 1) return 1
  return 0
}
function control(rest,   sp, w, a, k) {
  sp = index(rest, " ")
  if (sp) { w = substr(rest, 1, sp - 1); a = substr(rest, sp + 1) } else { w = rest; a = "" }
  if (w == "begin") { n++; reset(); full = a + 0 }
  else if (w == "section") { sec = a; if (a == "dir" || a == "files") saw[a] = 1 }
  else if (w == "small") { col = 1; cpath = a; clines = 0; clast = "" }
  else if (w == "end") {
    if (col) { if (clines > 1) dropped++; else put("small", cpath, clast) }
    col = 0
  }
  else if (w == "denied") {
    if (sec == "dir") { wden["dir" tab a] = 1; inl[a] = 1 }
    else if (sec == "files") { wden["files" tab a] = 1; fl[a] = 1 }
    else denied[a] = 1
  }
  else if (w == "gen") gen[sec] = a
  else if (w == "dirlist") { dl[a] = 1; inl[a] = 1 }
  else if (w == "dirkeep") inl[a] = 1
  else if (w == "dirmissing") { dmiss[a] = 1; inl[a] = 1 }
  else if (w == "dirbad") dropped++
  else if (w == "same") {
    if (sec == "dir") {
      for (k in pdl) inl[k] = 1
      for (k in pdmiss) dmiss[k] = 1
      for (k in pwden) if (index(k, "dir" tab) == 1) wden[k] = 1
    } else if (sec == "files") {
      for (k in pfl) fl[k] = 1
      for (k in pwden) if (index(k, "files" tab) == 1) wden[k] = 1
    }
  }
  else if (w == "filelist") fl[a] = 1
  else if (w == "filegone") { fl[a] = 1; fgone[a] = 1 }
  else if (w == "folder") folders[a] = 1
  else if (w == "resolved") resolved[a] = 1
  else if (w == "done") {
    sp = index(a, " ")
    if (sp) done[substr(a, 1, sp - 1)] = substr(a, sp + 1)
  }
  else if (w == "tick") finish()
}
function fileline(l,   p, ino, sz, mt, path, v) {
  p = index(l, " "); if (!p) { dropped++; return }
  ino = substr(l, 1, p - 1); l = substr(l, p + 1)
  p = index(l, " "); if (!p) { dropped++; return }
  sz = substr(l, 1, p - 1); l = substr(l, p + 1)
  p = index(l, " "); if (!p) { dropped++; return }
  mt = substr(l, 1, p - 1); path = substr(l, p + 1)
  if (ino == "" || sz == "" || mt == "" || path == "") { dropped++; return }
  v = ino " " sz " " mt
  if ((path in sf) && sf[path] == v) { seen[path] = n; return }
  if (ino !~ /^[0-9]+$/ || sz !~ /^[0-9]+$/ || mt !~ /^-?[0-9]+(\.[0-9]+)?$/ || bad(path)) {
    dropped++
    return
  }
  cf[path] = v
  seen[path] = n
}
# The entry path and its value of a watched line, or "" when the line cannot be used.
function entry(l,   t) {
  t = index(l, tab)
  if (t <= 1) return ""
  epath = substr(l, 1, t - 1); evalue = substr(l, t + 1)
  if (evalue == "" || index(evalue, tab) || bad(epath) || !index(epath, "/")) return ""
  evalue = letter(evalue)
  return epath
}
function dirline(l,   p, f) {
  p = entry(l)
  if (p == "") { dropped++; return }
  f = folderof(p)
  if (!(f in dl)) { dropped++; return }
  if ((p in dsn) && dsn[p] == n) return
  dsn[p] = n
  cnt[f]++
  if (!(p in de)) { dfo[p] = f; fcount[f]++; de[p] = evalue }
  else if (de[p] != evalue) de[p] = evalue
  else return
  if (f in based) printf "+dir\t%s\t%s\n", p, evalue
}
function filesline(l,   p) {
  p = entry(l)
  if (p == "") { dropped++; return }
  if (!(p in fm) || fm[p] != evalue) {
    fm[p] = evalue
    printf "+files\t%s\t%s\n", p, evalue
  }
}
function watcheddirs(   f, p, any, c, gone, i, m, dok) {
  dok = done["dir"] == "ok"
  clear(drop); clear(rem); any = 0
  if ("dir" in gen) for (f in fcount) if (!(f in inl) || (f in dmiss)) { drop[f] = 1; any = 1 }
  if (dok) for (f in dl) if ((f in fcount) && fcount[f] > cnt[f] + 0) { rem[f] = 1; any = 1 }
  if (any) {
    m = 0
    for (p in de) {
      f = dfo[p]
      if (f in drop) gone[++m] = p
      else if ((f in rem) && dsn[p] != n) {
        if (f in based) printf "-dir\t%s\n", p
        gone[++m] = p
        fcount[f]--
      }
    }
    for (i = 1; i <= m; i++) { delete de[gone[i]]; delete dfo[gone[i]]; delete dsn[gone[i]] }
  }
  for (f in drop) { delete based[f]; delete fcount[f]; delete dsaid[f] }
  if (dok) for (f in dl) {
    if (bad(f)) { dropped++; continue }
    c = cnt[f] + 0
    if (!(f in based)) { based[f] = 1; dsaid[f] = c; printf "#dirbase\t%s\t%d\n", f, c }
    else if (dsaid[f] != c) { dsaid[f] = c; printf "#dircount\t%s\t%d\n", f, c }
  }
  for (f in dmiss) printf "#dirmissing\t%s\n", f
  if ("dir" in gen) {
    m = 0
    for (f in pdl) if (!(f in inl)) { printf "#unwatched\t%s\tdir\n", f; gone[++m] = f }
    for (i = 1; i <= m; i++) delete pdl[gone[i]]
    for (f in inl) pdl[f] = 1
  }
}
function watchedfiles(   p, gone, i, m) {
  for (p in fgone) if (p in fm) { printf "-files\t%s\n", p; delete fm[p] }
  if (!("files" in gen)) return
  m = 0
  for (p in fm) if (!(p in fl)) gone[++m] = p
  for (i = 1; i <= m; i++) delete fm[gone[i]]
  m = 0
  for (p in pfl) if (!(p in fl)) { printf "#unwatched\t%s\tfiles\n", p; gone[++m] = p }
  for (i = 1; i <= m; i++) delete pfl[gone[i]]
  for (p in fl) pfl[p] = 1
}
function finish(   k, t, i, s, failed, complete, v, gone, m, watched) {
  for (k in denied) if (bad(k)) dropped++; else printf "#denied\t%s\n", k
  for (k in folders) if (bad(k)) dropped++; else printf "#folder\t%s\n", k
  for (k in resolved) {
    t = index(k, tab)
    if (t <= 1 || t == length(k) || index(substr(k, t + 1), tab) || index(k, cr)) dropped++
    else printf "#resolved\t%s\n", k
  }
  watched = ("dir" in saw) || ("files" in saw)
  if ("dir" in saw) watcheddirs()
  if ("files" in saw) watchedfiles()
  for (k in wden) {
    t = index(k, tab)
    if (bad(substr(k, t + 1))) dropped++
    else printf "#denied\t%s\t%s\n", substr(k, t + 1), substr(k, 1, t - 1)
  }
  if ("dir" in saw) { clear(pdmiss); for (k in dmiss) pdmiss[k] = 1 }
  if (watched) { clear(pwden); for (k in wden) pwden[k] = 1 }
  failed = ""
  for (i = 1; i <= nexpect; i++) {
    s = expect[i]
    if (!(s in done) || done[s] != "ok") failed = failed (failed == "" ? "" : ",") s
  }
  if (("dir" in saw) && done["dir"] != "ok") failed = failed (failed == "" ? "" : ",") "dir"
  if (("files" in saw) && done["files"] != "ok") failed = failed (failed == "" ? "" : ",") "files"
  # A tick is complete only when nothing failed, the watched sections included: the reader
  # refuses a summary that says complete while naming a failed section.
  complete = failed == "" ? 1 : 0
  for (k in cf) {
    v = cf[k]
    t = index(v, ".")
    printf "+file\t%s\t%s\n", k, t ? substr(v, 1, t - 1) : v
    sf[k] = v
  }
  for (k in co) if (!(k in so) || so[k] != co[k]) {
    t = index(k, tab)
    printf "+%s\t%s\t%s\n", substr(k, 1, t - 1), substr(k, t + 1), co[k]
    so[k] = co[k]
  }
  m = 0
  for (k in so) if (!(k in co)) {
    t = index(k, tab)
    s = substr(k, 1, t - 1)
    if (done[s] != "ok") continue
    if (s == "small" && under(substr(k, t + 1))) continue
    gone[++m] = k
  }
  for (i = 1; i <= m; i++) {
    k = gone[i]
    t = index(k, tab)
    printf "-%s\t%s\n", substr(k, 1, t - 1), substr(k, t + 1)
    delete so[k]
  }
  if (full && done["file"] == "ok") {
    m = 0
    for (k in sf) if (seen[k] != n && !under(k)) gone[++m] = k
    for (i = 1; i <= m; i++) { printf "-file\t%s\n", gone[i]; delete sf[gone[i]]; delete seen[gone[i]] }
  }
  if (done["pane"] == "gone" || done["pid"] == "gone") printf "#runtimegone\n"
  printf "#tick\t%d\tfull=%d\tcomplete=%d\tdropped=%d\tfailed=%s", n, full, complete, dropped, failed
  if (watched) printf "\tdirs=%s\tfiles=%s", ("dir" in gen) ? gen["dir"] : 0, ("files" in gen) ? gen["files"] : 0
  printf "\n"
  fflush()
  reset()
}
BEGIN {
  mark = ENVIRON["CV_MARK"]
  tab = "\t"; cr = "\r"
  nexpect = split("small pid pane agent fd file", expect, " ")
  n = 0; full = 0
  reset()
}
{
  if (index($0, mark " ") == 1) { control(substr($0, length(mark) + 2)); next }
  if (col) { clines++; clast = $0; next }
  l = $0
  if (sec == "file") fileline(l)
  else if (sec == "agent") {
    p = index(l, " ")
    if (!p) dropped++
    else {
      r = substr(l, p + 1); q = index(r, " ")
      if (!q) put("agent", l, "")
      else put("agent", substr(l, 1, p + q - 1), substr(r, q + 1))
    }
  }
  else if (sec == "fd") put("fd", l, "")
  else if (sec == "pane" || sec == "pid") {
    p = index(l, " ")
    if (!p) put(sec, l, "")
    else put(sec, substr(l, 1, p - 1), substr(l, p + 1))
  }
  else if (sec == "dir") dirline(l)
  else if (sec == "files") filesline(l)
  else dropped++
}
)cvtext";

// The ctl line must come first, as the shell takes its three lists apart before printing the rest.
// A process is a candidate by named pid, exe path or command name, and is kept if this account
// runs it and its exe or first argument has a path part claude or codex. statfields cuts after the
// last ") ", so "42 (a) b) S 1" leaves "S 1"; fs[2] is then the parent and fs[20] the start time,
// field 22 of the whole line. Without input it exits with 1, which fails the section. The ancestor
// walk stops after 64 steps.
constexpr std::string_view linuxAgentsProgram =
    R"cvtext(# Reads "folder uid [exe]" lines of the process tree and prints the lines of this account's
# agents, after one control line with those whose links can be read, the Codex agents and the
# processes passed over.
function has(p) { return index("/" p "/", "/claude/") || index("/" p "/", "/codex/") }
function iscodex(p) { return index("/" p "/", "/codex/") }
function firstword(a,   b) { b = index(a, " "); return b ? substr(a, 1, b - 1) : a }
# The effective uid in the process's status, which shows the true owner of any process.
function euid(p,   f, l, n, fs) {
  f = proc "/" p "/status"
  n = 0
  while ((getline l < f) > 0)
    if (index(l, "Uid:") == 1) { n = split(l, fs); break }
  close(f)
  return n >= 3 ? fs[3] : ""
}
function ours(p) { return (owner[p] == me && me != "0") || euid(p) == me }
function readline(f,   l, r) {
  l = ""
  r = (getline l < f)
  close(f)
  return r > 0 ? l : ""
}
# The fields of a stat line after the command name, which may hold blanks and ")".
function statfields(f, fs,   s, j) {
  s = readline(f)
  if (s == "") return 0
  while ((j = index(s, ") ")) > 0) s = substr(s, j + 2)
  return split(s, fs, " ")
}
function cmdline(p,   f, old, w, na, i, a, args) {
  f = proc "/" p "/cmdline"
  old = RS
  RS = "\0"
  na = 0
  while ((getline w < f) > 0) a[++na] = w
  close(f)
  RS = old
  while (na > 0 && a[na] == "") na--
  args = ""
  for (i = 1; i <= na; i++) args = args (i > 1 ? " " : "") a[i]
  gsub(/[\001-\037\177]/, "?", args)
  return args
}
BEGIN {
  proc = ENVIRON["CV_PROC"]; me = ENVIRON["CV_UID"]; self = ENVIRON["CV_SELF"]
  nul = ENVIRON["CV_NUL"] == "1"
  split(ENVIRON["CV_NAMED"], w, " "); for (k in w) named[w[k]] = 1
  split(ENVIRON["CV_PASSED"], w, " "); for (k in w) before[w[k]] = 1
  prefix = proc "/"
  lines = 0; ncand = 0
}
{
  if (index($0, prefix) != 1) next
  r = substr($0, length(prefix) + 1)
  b = index(r, " ")
  if (!b) next
  p = substr(r, 1, b - 1)
  if (p !~ /^[0-9]+$/ || (p in seen)) next
  seen[p] = 1
  lines++
  r = substr(r, b + 1)
  b = index(r, " ")
  if (b) { u = substr(r, 1, b - 1); e = substr(r, b + 1) } else { u = r; e = "" }
  owner[p] = u
  exe[p] = e
  # Another account's process cannot write this account's files, so it runs none of its agents.
  # An undumpable process shows root as its owner, whoever runs it: its status tells.
  if (u != me && u != "0") next
  if ((p in named) || (e != "" && has(e))) { cand[++ncand] = p; next }
  if (e == "" && (p in before)) { passed = passed " " p; next }
  c = readline(proc "/" p "/comm")
  if (c == "claude" || c == "codex" || (c == "node" && u == me)) { cand[++ncand] = p; next }
  if (e == "" && c != "") passed = passed " " p
}
END {
  if (lines == 0) exit 1
  if (!nul && ncand > 0) {
    list = ""
    for (i = 1; i <= ncand; i++) list = list (i > 1 ? "," : "") cand[i]
    cmd = "ps -ww -o pid=,args= -p " list " 2>/dev/null"
    got = 0
    while ((cmd | getline l) > 0) {
      got = 1
      sub(/^[ \t]+/, "", l); sub(/[ \t]+$/, "", l)
      b = index(l, " ")
      if (b) { q = substr(l, 1, b - 1); a = substr(l, b + 1); sub(/^[ \t]+/, "", a) }
      else { q = l; a = "" }
      psargs[q] = a
    }
    close(cmd)
    if (!got) {
      cmd = "ps -o pid= -p " self
      l = ""
      cmd | getline l
      close(cmd)
      if (l !~ /[0-9]/) exit 1
    }
  }
  out = ""; own = ""; codex = ""
  for (i = 1; i <= ncand; i++) {
    p = cand[i]
    if (!ours(p)) continue
    a = nul ? cmdline(p) : psargs[p]
    e = exe[p]
    w1 = firstword(a)
    if (!has(e) && !has(w1)) continue
    if (statfields(proc "/" p "/stat", fs) < 20) continue
    out = out p " proc " fs[2] " " fs[20] "\n"
    if (e != "") out = out p " exe " e "\n"
    if (a != "") out = out p " args " a "\n"
    chain = ""
    q = fs[2]
    for (k = 0; k < 64 && q ~ /^[0-9]+$/ && q != "0"; k++) {
      chain = chain " " q
      if (q == "1") break
      if (statfields(proc "/" q "/stat", gs) < 2) break
      q = gs[2]
    }
    out = out p " chain" chain "\n"
    if (owner[p] == me) own = own " " p
    if (iscodex(e) || iscodex(w1)) codex = codex " " p
  }
  printf "ctl|%s|%s|%s\n%s", own, codex, passed, out
}
)cvtext";

} // namespace

// The texts are put together on the first call and kept until the program ends, so callers may
// hold the reference. C++ makes the first call run the initialisation once even when threads
// arrive together.
const WatchProgramTexts &WatchProgramTexts::standard() {
    // The argument to functions is shell text with its quotes, expanded on the machine and not
    // here; the constructor of WatchChannelScript assigns CV_PROC ahead of the body. The three
    // members are all strings filled by position, so swapping two of them would still compile.
    static const WatchProgramTexts texts{
        RemoteProcessLiveness::functions("\"$CV_PROC\"") + std::string(shellBody),
        std::string(reducerProgram), std::string(linuxAgentsProgram)};
    return texts;
}

} // namespace corvane::core
