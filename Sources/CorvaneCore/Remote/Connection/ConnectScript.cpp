/*
 * Writes a shell script as one string: quoted parameters, helper functions, the lines that find
 * the machine's identity, then the probes, which print one tab-separated record per finding and
 * close with `end ok`. The constructor makes new marks for each script and puts them around the
 * captured environments. `report` gives the same marks to the parser, so output has to be read by
 * the object whose script produced it, or by an equal one.
 */
#include "CorvaneCore/Remote/Connection/ConnectScript.h"

#include "CorvaneCore/Remote/Connection/MachineFiles.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"

namespace corvane::core {

namespace {

using RemoteQuoting::singleQuoted;

// The script after its parameters. Its variables and functions begin with cv_; a missing
// command gives an empty value and no step stops the script, except the wrong-computer check.
constexpr const char *fixedText = R"SH(cv_tab=$(printf '\t')
cv_nl='
'
cv_cr=$(printf '\r')
cv_b64() { base64 | tr -d '\n'; }
cv_rec() { printf '%s\t%s\n' "$1" "$2"; }
cv_text() {
  case "$2" in
    *"$cv_tab"*|*"$cv_nl"*|*"$cv_cr"*|b64:*) printf '%s\tb64:%s\n' "$1" "$(printf '%s' "$2" | cv_b64)" ;;
    *) printf '%s\t%s\n' "$1" "$2" ;;
  esac
}
cv_envvar() {
  printf '%s' "$1" | base64 --decode 2>/dev/null | tr '\000' '\n' |
    CV_A="$CV_OPEN" CV_B="$CV_CLOSE" CV_V="$2=" awk '
      BEGIN { a = ENVIRON["CV_A"]; b = ENVIRON["CV_B"]; v = ENVIRON["CV_V"]; on = 0; done = 0; found = 0 }
      on == 0 { if (length($0) >= length(a) && substr($0, length($0) - length(a) + 1) == a) on = 1; next }
      $0 == b { done = 1; exit }
      found == 0 && substr($0, 1, length(v)) == v { val = substr($0, length(v) + 1); found = 1 }
      END { if (found) printf "%s", val; exit (done ? 0 : 1) }'
}
cv_bounded() {
  cv_bs=$1; cv_bf=$2; shift 2
  "$@" >"$cv_bf" 2>/dev/null </dev/null &
  cv_bp=$!
  cv_watchdog "$cv_bs" "$cv_bp"
  cv_bw=$cv_dog
  wait "$cv_bp"; cv_bst=$?
  kill "$cv_bw" 2>/dev/null; wait "$cv_bw" 2>/dev/null
  return $cv_bst
}
)SH";

// The script after the machine's identity.
constexpr const char *fixedTextAfterIdentity = R"SH(cv_rec os "$cv_os"
cv_rec identity "$cv_identity"
if [ "$CV_MODE" = connect ] && [ "$cv_identity" != "$CV_EXPECT" ]; then
  cv_rec end ok
  exit 0
fi
cv_name=
if [ "$cv_os" = darwin ]; then
  cv_name="$(sw_vers -productName 2>/dev/null) $(sw_vers -productVersion 2>/dev/null)"
elif [ -r /etc/os-release ]; then
  cv_name=$(awk 'index($0, "PRETTY_NAME=") == 1 { v = substr($0, 13) } END { print v }' /etc/os-release 2>/dev/null)
  cv_name=${cv_name#\"}
  cv_name=${cv_name%\"}
fi
cv_text os-name "$cv_name"
cv_find=$(command -v find 2>/dev/null)
cv_userland=bsd
if [ -n "$cv_find" ] && [ -L "$cv_find" ] && readlink "$cv_find" 2>/dev/null | grep busybox >/dev/null 2>&1; then
  cv_userland=busybox
elif [ "$(find / -maxdepth 0 -printf x 2>/dev/null)" = x ]; then
  cv_userland=gnu
fi
cv_rec userland "$cv_userland"
if [ "$cv_os" = linux ]; then
  cv_rec pid-namespace "$(readlink /proc/self/ns/pid 2>/dev/null)"
  cv_rec boot-time "$(awk '$1 == "btime" { print $2 }' /proc/stat 2>/dev/null)"
  cv_rec clock-ticks "$(getconf CLK_TCK 2>/dev/null)"
fi
cv_rec now "$(date +%s)"
cv_text home "$HOME"
cv_text shell "$SHELL"
cv_text user "$(id -un 2>/dev/null)"
cv_awkv=$(awk --version 2>/dev/null </dev/null | head -n 1)
case "$cv_awkv" in
  *"GNU Awk"*) cv_awk=gawk ;;
  *"awk version"*) cv_awk=bsd ;;
  *)
    cv_awkv=$(awk -W version 2>&1 </dev/null | head -n 1)
    case "$cv_awkv" in
      *mawk*) cv_awk=mawk ;;
      *BusyBox*) cv_awk=busybox ;;
      *) cv_awk=unknown ;;
    esac ;;
esac
cv_rec awk "$cv_awk"
cv_text awk-path "$(command -v awk 2>/dev/null)"
cv_text awk-version "$cv_awkv"
if stat -c %i / >/dev/null 2>&1; then cv_stat=gnu
elif stat -f %i / >/dev/null 2>&1; then cv_stat=bsd
else cv_stat=unknown; fi
cv_rec stat "$cv_stat"
cv_text tool-env "$(command -v env 2>/dev/null)"
cv_text tool-sed "$(command -v sed 2>/dev/null)"
cv_text tool-rm "$(command -v rm 2>/dev/null)"
cv_empty=e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855
cv_digest=
if [ "$(printf '' | sha256sum 2>/dev/null | awk '{ print $1 }')" = "$cv_empty" ]; then cv_digest=sha256sum
elif [ "$(printf '' | openssl dgst -sha256 2>/dev/null | awk '{ print $NF }')" = "$cv_empty" ]; then cv_digest=openssl
elif [ "$(printf '' | shasum -a 256 2>/dev/null | awk '{ print $1 }')" = "$cv_empty" ]; then cv_digest=shasum
fi
cv_rec file-digest "$cv_digest"
cv_resolve=
if [ "$(realpath -- / 2>/dev/null)" = / ]; then cv_resolve=realpath
elif [ "$(readlink -f -- / 2>/dev/null)" = / ]; then cv_resolve=readlink
fi
cv_rec file-resolve "$cv_resolve"
if [ "$(realpath -m -z -- /corvane-nowhere/x 2>/dev/null | tr '\000' '\n')" = /corvane-nowhere/x ]; then
  cv_rec file-realpath-m yes
else
  cv_rec file-realpath-m no
fi
cv_b64flag=
for cv_flag in -d -D --decode; do
  if [ "$(printf 'YQ==' | base64 "$cv_flag" 2>/dev/null)" = a ]; then cv_b64flag=$cv_flag; break; fi
done
cv_rec file-base64 "$cv_b64flag"
cv_cpv=$(cp --version 2>/dev/null </dev/null)
case "$cv_cpv" in
  *"GNU coreutils"*) cv_rec file-cp gnu ;;
  *uutils*) cv_rec file-cp uutils ;;
  *) cv_rec file-cp other ;;
esac
cv_mvv=$(mv --version 2>/dev/null </dev/null)
case "$cv_mvv" in
  *"GNU coreutils"*|*uutils*) cv_rec file-mv-t yes ;;
  *) cv_rec file-mv-t no ;;
esac
if [ "$(printf 'a\000b\000' | head -z -n 1 2>/dev/null | tr '\000' x)" = ax ]; then
  cv_rec file-head-z yes
else
  cv_rec file-head-z no
fi
cv_sshd_lines() (
  cv_depth=$2
  [ "$cv_depth" -lt 8 ] || exit 0
  [ -r "$1" ] || exit 0
  cv_base=${CV_SSHD%/*}
  sed -e 's/#.*//' -e 's/=/ /g' "$1" 2>/dev/null | while read -r cv_key cv_rest; do
    [ -n "$cv_key" ] || continue
    cv_key=$(printf '%s' "$cv_key" | tr 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' 'abcdefghijklmnopqrstuvwxyz')
    case "$cv_key" in
      maxsessions) printf 'max %s\n' "${cv_rest%% *}" ;;
      match) printf 'match\n' ;;
      include)
        for cv_arg in $cv_rest; do
          case "$cv_arg" in /*) ;; *) cv_arg="$cv_base/$cv_arg" ;; esac
          for cv_file in $cv_arg; do
            [ -f "$cv_file" ] && cv_sshd_lines "$cv_file" $((cv_depth + 1))
          done
        done ;;
    esac
  done
)
cv_maxof() {
  cv_global=
  cv_matched=
  cv_inmatch=0
  while read -r cv_kind cv_value; do
    if [ "$cv_kind" = match ]; then cv_inmatch=1; continue; fi
    case "$cv_value" in ''|*[!0-9]*) continue ;; esac
    if [ "$cv_inmatch" = 0 ]; then
      [ -n "$cv_global" ] || cv_global=$cv_value
    elif [ -z "$cv_matched" ] || [ "$cv_value" -lt "$cv_matched" ]; then
      cv_matched=$cv_value
    fi
  done
  if [ -z "$cv_global" ] && [ -n "$cv_matched" ]; then cv_global=10; fi
  if [ -n "$cv_matched" ] && [ "$cv_matched" -lt "$cv_global" ]; then
    printf '%s\n' "$cv_matched"
  else
    printf '%s\n' "$cv_global"
  fi
}
cv_rec max-sessions "$(cv_sshd_lines "$CV_SSHD" 0 | cv_maxof)"
if [ "$cv_os" = linux ] && command -v loginctl >/dev/null 2>&1; then
  cv_kill=$(loginctl show-session -p KillUserProcesses 2>/dev/null </dev/null | head -n 1)
  cv_kill=${cv_kill#KillUserProcesses=}
  cv_linger=$(loginctl show-user "$(id -un)" -p Linger 2>/dev/null </dev/null | head -n 1)
  cv_linger=${cv_linger#Linger=}
  cv_rec logind-kill-user-processes "$cv_kill"
  cv_rec logind-linger "$cv_linger"
  if [ "$cv_kill" = yes ]; then
    if systemd-run --user --scope true >/dev/null 2>&1 </dev/null; then cv_rec systemd-run yes; else cv_rec systemd-run no; fi
  else
    cv_rec systemd-run skipped
  fi
fi
case "$XDG_CACHE_HOME" in /*) cv_cache=$XDG_CACHE_HOME ;; *) cv_cache=$HOME/.cache ;; esac
cv_rt=$cv_cache/corvane/$CV_INSTALL
if [ "$CV_MODE" = look ]; then cv_state=look-only
elif ! (umask 077 && mkdir -p "$cv_rt") 2>/dev/null; then cv_state=not-created
elif [ -L "$cv_rt" ]; then cv_state=a-link
elif [ ! -d "$cv_rt" ]; then cv_state=not-a-folder
elif [ ! -O "$cv_rt" ]; then cv_state=not-owned
elif ! chmod 700 "$cv_rt" 2>/dev/null; then cv_state=not-private
else cv_state=ok
fi
cv_text runtime "$cv_rt"
cv_rec runtime-state "$cv_state"
if [ "$cv_state" = ok ]; then
  rm -f "$cv_rt"/fetch.*.part 2>/dev/null
  cv_h='[0-9a-f]'
  cv_h32="$cv_h$cv_h$cv_h$cv_h$cv_h$cv_h$cv_h$cv_h"
  cv_h32="$cv_h32$cv_h32$cv_h32$cv_h32"
  (cd "$cv_rt" && find . ! -name . -prune \( -name ".dirs.$cv_h32.part" -o -name ".files.$cv_h32.part" \) -mmin +1 -exec rm -rf {} + ) 2>/dev/null
  cv_case=$(mktemp -d "$cv_rt/case.XXXXXX" 2>/dev/null)
  if [ -n "$cv_case" ] && [ -d "$cv_case" ]; then
    if : >"$cv_case/a" 2>/dev/null; then
      if [ -e "$cv_case/A" ]; then cv_rec file-case-sensitive no; else cv_rec file-case-sensitive yes; fi
    fi
    rm -rf "$cv_case"
  fi
fi
cv_removed=0
cv_judge() {
  case "${1##*/}" in .corvane-save-*.part) ;; *) return 0 ;; esac
  [ -e "$1" ] || [ -L "$1" ] || return 0
  if [ -n "$(find "$1" -prune -mmin -1 2>/dev/null)" ]; then printf 'young\n'; return 0; fi
  rm -rf "$1" 2>/dev/null && printf 'removed\n'
}
cv_unstage() {
  cv_young=0
  cv_judged=$(cv_judge "$1")
  [ "$cv_judged" = young ] && cv_young=1
  [ "$cv_judged" = removed ] && cv_removed=$((cv_removed + 1))
  cv_target=$(realpath -- "$2" 2>/dev/null; printf '.')
  cv_target=${cv_target%.}
  cv_target=${cv_target%"$cv_nl"}
  if [ -n "$cv_target" ] && [ "${cv_target%/*}" != "${1%/*}" ]; then
    cv_judged=$(cv_judge "${cv_target%/*}/${1##*/}")
    [ "$cv_judged" = young ] && cv_young=1
    [ "$cv_judged" = removed ] && cv_removed=$((cv_removed + 1))
  fi
  if [ "$cv_young" = 1 ]; then cv_rec file-staging-kept "b64:$(printf '%s' "$1" | cv_b64)"; fi
}
if [ "$CV_MODE" != look ]; then
  cv_unstage_all
  cv_rec file-staging-removed "$cv_removed"
fi
cv_sh=${SHELL:-/bin/sh}
if [ "$cv_state" = ok ]; then
  cv_fi=$cv_rt/connect-ilc.$$
  cv_fl=$cv_rt/connect-lc.$$
  "$cv_sh" -ilc "$CV_CAPTURE" >"$cv_fi" 2>/dev/null </dev/null &
  cv_pi=$!
  "$cv_sh" -lc "$CV_CAPTURE" >"$cv_fl" 2>/dev/null </dev/null &
  cv_pl=$!
  cv_watchdog 5 "$cv_pi" "$cv_pl"
  cv_pw=$cv_dog
  wait "$cv_pi"; cv_si=$?
  wait "$cv_pl"; cv_sl=$?
  kill "$cv_pw" 2>/dev/null; wait "$cv_pw" 2>/dev/null
  cv_ei=$(cv_b64 <"$cv_fi")
  cv_el=$(cv_b64 <"$cv_fl")
  rm -f "$cv_fi" "$cv_fl"
else
  cv_ei=$("$cv_sh" -ilc "$CV_CAPTURE" 2>/dev/null </dev/null | cv_b64)
  cv_si=-
  cv_el=$("$cv_sh" -lc "$CV_CAPTURE" 2>/dev/null </dev/null | cv_b64)
  cv_sl=-
fi
cv_rec env-ilc-status "$cv_si"
cv_rec env-ilc "b64:$cv_ei"
cv_rec env-lc-status "$cv_sl"
cv_rec env-lc "b64:$cv_el"
cv_rec env-sshd "b64:$( { echo "$CV_OPEN"; /usr/bin/env -0; echo "$CV_CLOSE"; } | cv_b64)"
cv_chosen=
if { [ "$cv_si" = 0 ] || [ "$cv_si" = - ]; } && cv_envvar "$cv_ei" PATH >/dev/null; then
  cv_chosen=$cv_ei
elif { [ "$cv_sl" = 0 ] || [ "$cv_sl" = - ]; } && cv_envvar "$cv_el" PATH >/dev/null; then
  cv_chosen=$cv_el
fi
cv_lpath=
[ -n "$cv_chosen" ] && cv_lpath=$(cv_envvar "$cv_chosen" PATH)
cv_lookup() {
  if [ -n "$cv_lpath" ]; then
    (PATH=$cv_lpath; command -v "$1") 2>/dev/null
  else
    command -v "$1" 2>/dev/null
  fi
}
cv_tmux=$(cv_lookup tmux)
cv_text path-tmux "$cv_tmux"
cv_text path-claude "$(cv_lookup claude)"
cv_codexpath=$(cv_lookup codex)
cv_text path-codex "$cv_codexpath"
cv_text path-git "$(cv_lookup git)"
if infocmp tmux-256color >/dev/null 2>&1; then cv_rec terminfo-tmux-256color yes; else cv_rec terminfo-tmux-256color no; fi
if [ -z "$cv_tmux" ]; then
  cv_rec hosted-state no-tmux
else
  cv_text tmux-version "$("$cv_tmux" -V 2>/dev/null </dev/null)"
  cv_sock=$cv_rt/tmux.sock
  # A server of ours whose socket went with a cleared folder still holds its sessions: told
  # USR1, tmux makes its socket again. Its processes are found by the socket in their words.
  if [ "$CV_MODE" != look ] && [ "$cv_state" = ok ] && [ ! -e "$cv_sock" ] && [ -d /proc ]; then
    cv_told=
    for cv_p in /proc/[0-9]*; do
      [ -O "$cv_p" ] || continue
      # Only tmux's own processes are read further, so that a connect forks little.
      cv_comm=
      { IFS= read -r cv_comm < "$cv_p/comm"; } 2>/dev/null
      case $cv_comm in tmux*) ;; *) continue ;; esac
      cv_words=$(tr '\000' '\n' < "$cv_p/cmdline" 2>/dev/null) || continue
      case "$cv_nl$cv_words$cv_nl" in
        *"$cv_nl-S$cv_nl$cv_sock$cv_nl"*) kill -USR1 "${cv_p#/proc/}" 2>/dev/null && cv_told=1 ;;
      esac
    done
    cv_i=0
    while [ -n "$cv_told" ] && [ ! -S "$cv_sock" ] && [ "$cv_i" -lt 20 ]; do
      sleep 0.1 2>/dev/null || sleep 1
      cv_i=$((cv_i + 1))
    done
  fi
  cv_format="#{session_name}$cv_tab#{pane_pid}$cv_tab#{pane_dead}$cv_tab#{pane_dead_status}$cv_tab#{pane_dead_signal}$cv_tab#{session_created}"
  if [ "$CV_MODE" = look ]; then
    cv_rec hosted-state skipped
  elif [ "$cv_state" != ok ] || [ ! -S "$cv_sock" ]; then
    cv_rec hosted-state no-server
  elif cv_panes=$("$cv_tmux" -u -S "$cv_sock" list-panes -a -F "$cv_format" 2>/dev/null </dev/null); then
    cv_rec hosted-state ok
    printf '%s\n' "$cv_panes" | while IFS= read -r cv_line; do
      case "$cv_line" in cv-*) ;; *) continue ;; esac
      cv_session=${cv_line%%"$cv_tab"*}
      cv_vars=$("$cv_tmux" -u -S "$cv_sock" show-environment -t "=$cv_session" 2>/dev/null </dev/null | grep '^CORVANE_')
      printf 'hosted\tb64:%s\tb64:%s\n' "$(printf '%s' "$cv_line" | cv_b64)" "$(printf '%s' "$cv_vars" | cv_b64)"
    done
  else
    cv_error=$("$cv_tmux" -u -S "$cv_sock" list-panes -a -F "$cv_format" 2>&1 >/dev/null </dev/null)
    case "$cv_error" in
      "no server running on"*|*"error connecting to"*"(No such file or directory)"*) cv_rec hosted-state no-server ;;
      *) cv_rec hosted-state failed; cv_text hosted-error "$cv_error" ;;
    esac
  fi
fi
cv_codex=$CV_CODEX
[ -n "$cv_codex" ] || cv_codex=$cv_codexpath
if [ "$CV_ASK_CODEX" = 1 ] && [ -n "$cv_codex" ]; then
  cv_codexhome=
  [ -n "$cv_chosen" ] && cv_codexhome=$(cv_envvar "$cv_chosen" CODEX_HOME)
  cv_ask() {
    if [ -n "$cv_lpath" ]; then PATH=$cv_lpath; export PATH; fi
    if [ -n "$cv_codexhome" ]; then CODEX_HOME=$cv_codexhome; export CODEX_HOME; fi
    exec "$cv_codex" app-server daemon version
  }
  if [ "$cv_state" = ok ]; then
    cv_fc=$cv_rt/connect-codex.$$
    cv_bounded 5 "$cv_fc" cv_ask
    cv_rec codex-app-server-status "$?"
    cv_rec codex-app-server "b64:$(cv_b64 <"$cv_fc")"
    rm -f "$cv_fc"
  else
    cv_rec codex-app-server-status -
    cv_rec codex-app-server "b64:$( (cv_ask) 2>/dev/null </dev/null | cv_b64)"
  fi
fi
cv_rec end ok
)SH";

// The word the shell text compares CV_MODE with. `look` makes no runtime folder, removes no
// staging files and does not list the tmux sessions; `connect` stops early when the identity
// differs; `any` does the same work as `connect` without comparing the identity. A new word here
// needs a matching branch in the script, which treats an unknown one like `any`.
std::string modeWord(const ConnectScript::Reach &reach) {
    switch (reach.kind) {
    case ConnectScript::Reach::Kind::lookOnly:
        return "look";
    case ConnectScript::Reach::Kind::connect:
        return "connect";
    case ConnectScript::Reach::Kind::unchecked:
        return "any";
    }
    // Reached only by a value outside the enumeration, since each named kind returns above.
    return "any";
}

// Decides whether a staging file gets a line in the script. Both paths must be absolute and free
// of zero bytes, which a shell word cannot carry. A file that fails is left out silently and does
// not stop the connection.
bool isListed(const RemoteStagingFile &file) {
    const auto usable = [](const std::string &path) {
        return !path.empty() && path.front() == '/' && path.find('\0') == std::string::npos;
    };
    if (!usable(file.path) || !usable(file.target))
        return false;
    // The leading slash checked above means that rfind finds one: for "/home/u/x" it gives 7, and
    // the name is "x". The shell's cv_judge compares the name with its own pattern again before it
    // deletes, so the two rules have to agree.
    return RemoteStagingFile::isStagingName(file.path.substr(file.path.rfind('/') + 1));
}

} // namespace

// The text is stored in the exception, so the pointer from `what` stays valid as long as the
// exception lives.
ConnectScript::Refusal::Refusal(const std::string &installID)
    : description_(installID + " is not 12 lowercase hex characters") {}

// `script_` starts empty because its real text depends on marks that are made in the body. The
// order of the pieces matters: assignments come before the code that reads them, and functions
// before the first call that runs them.
ConnectScript::ConnectScript(const std::string &installID,
                             const std::optional<std::string> &codexExecutable,
                             bool asksCodexAppServer, const Reach &reach,
                             const std::vector<RemoteStagingFile> &stagingFiles,
                             const std::string &sshdConfig)
    : script_("", "") {
    // Checked before anything is built, because the id becomes a folder name in the remote path;
    // hexadecimal digits can hold neither a slash nor "..".
    if (!MachineFiles::isInstallID(installID))
        throw Refusal(installID);
    // The marks let cv_envvar find the environment among whatever the login files print. It takes
    // a line that ends with the opening mark, so a greeting "Hello" printed without a line end,
    // giving "Hello" followed by the mark, still counts. The closing mark must be a whole line;
    // without it cv_envvar fails, and a capture cut short is not chosen.
    environmentOpening_ = RemoteToken::make("CORVANE_ENVIRONMENT_");
    environmentClosing_ = RemoteToken::make("CORVANE_ENVIRONMENT_END_");
    // The user's login shell may not follow POSIX syntax, so it only has to start /bin/sh, which
    // does the rest. `env -0` ends each variable with a zero byte, which keeps values with line
    // breaks whole in the output. cv_envvar turns those bytes into line ends for awk and therefore
    // sees just the first line of such a value.
    const std::string capture = RemoteQuoting::terminalCommandLine(
        {"/bin/sh", "-c",
         "echo " + environmentOpening_ + "; /usr/bin/env -0; echo " + environmentClosing_});
    // The other kinds send an empty identity, even if the Reach carries one; the script compares
    // it only in `connect` mode.
    const std::string expecting =
        reach.kind == Reach::Kind::connect ? reach.expecting : std::string();
    std::string body;
    // Text from outside goes through singleQuoted, so the remote shell takes it as data and
    // expands nothing in it. A parameter added here needs the same treatment.
    body += "CV_MODE=" + singleQuoted(modeWord(reach)) + "\n";
    body += "CV_EXPECT=" + singleQuoted(expecting) + "\n";
    // Names the runtime folder: $XDG_CACHE_HOME/corvane/<id>, or the same under $HOME/.cache when
    // that variable is not an absolute path. The script makes it under umask 077 and tests for a
    // link before it tests for a folder, since `-d` follows links. Only the state `ok` lets later
    // steps keep files there; the other states are reported and the script goes on.
    body += "CV_INSTALL=" + singleQuoted(installID) + "\n";
    body += "CV_OPEN=" + singleQuoted(environmentOpening_) + "\n";
    body += "CV_CLOSE=" + singleQuoted(environmentClosing_) + "\n";
    // Run in two login shells side by side, one interactive (-ilc) and one not (-lc), under one
    // watchdog. The interactive capture is preferred, and the other serves when the first failed
    // or is incomplete. The chosen PATH is then used to look up tmux, the agents and git. Without
    // a usable runtime folder the captures go through pipes, one after the other, and their status
    // is "-", which the choice accepts like 0.
    body += "CV_CAPTURE=" + singleQuoted(capture) + "\n";
    // An absent executable and an empty one are the same to the script: it then uses the codex
    // found on the login PATH.
    body += "CV_CODEX=" + singleQuoted(codexExecutable.value_or("")) + "\n";
    // With 1, the script asks Codex for its daemon version under the login PATH and CODEX_HOME,
    // provided an executable is known. With 0 there are no codex-app-server records at all.
    body += std::string("CV_ASK_CODEX=") + (asksCodexAppServer ? "1" : "0") + "\n";
    // The file from which the session limit is read, following includes up to eight files deep;
    // relative ones are resolved against this file's folder. The first global MaxSessions counts,
    // and a smaller one in a Match block lowers it: 20 globally and 5 in a block give 5. With only
    // a block value of 30, the global one is taken as 10, sshd's default, and 10 is reported. With
    // none set the record is empty.
    body += "CV_SSHD=" + singleQuoted(sshdConfig) + "\n";
    // The ":" does nothing, but a shell function with an empty body is a syntax error, and the
    // list may be empty or filtered down to nothing.
    body += "cv_unstage_all() {\n  :";
    // Each call removes one leftover unless it changed within the last minute, as a save may still
    // be running; such a file is reported as kept. The target is passed because it may be a link:
    // for a staging file N in /home/u and a target /home/u/notes that leads to /data/notes,
    // cv_unstage also looks for N in /data.
    for (const auto &file : stagingFiles)
        if (isListed(file))
            body += "\n  cv_unstage " + singleQuoted(file.path) + " " + singleQuoted(file.target);
    body += "\n}\n";
    // cv_bounded and the login captures call cv_watchdog and then read cv_dog, so this has to
    // stand before the first of those calls.
    body += RemoteScript::watchdogFunction();
    // Helpers for the rest. cv_rec prints a value as it is; cv_text encodes one that would break
    // the record format, so "a", a tab and "b" become b64:YQli. A value that itself begins with
    // "b64:" is encoded too, so that a reader cannot take it for an encoded one. cv_nl is a
    // literal line break because command substitution strips line ends.
    body += fixedText;
    // Has to sit between the two fixed texts: the second begins by reporting cv_os and
    // cv_identity.
    body += RemoteScript::machineIdentityLines();
    // In `connect` mode a different identity ends the script after the os and identity records,
    // before it makes or removes anything. That output still closes with `end ok`, so a complete
    // report may hold very little. Tools are mostly judged by trying them, for instance by hashing
    // empty input or decoding "YQ==" to "a", because the same command differs between systems. A
    // missing tool leaves an empty or negative record instead of stopping the run.
    body += fixedTextAfterIdentity;
    // Last, because the body is moved from and must not be read afterwards. The token is one more
    // fresh mark, apart from the two around the environment.
    script_ = RemoteScript(std::move(body), RemoteToken::make("CORVANE_"));
}

// Output from another ConnectScript does not fit, even one built with the same arguments, since
// its marks differ.
RemoteConnectReport ConnectScript::report(const Bytes &output) const {
    return RemoteConnectReport::parse(output, script_.startMark, environmentOpening_,
                                      environmentClosing_);
}

} // namespace corvane::core
