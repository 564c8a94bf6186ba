#include "CorvaneCore/Remote/Hosting/RemoteHostingScripts.h"

#include "CorvaneCore/Remote/Connection/MachineFiles.h"
#include "CorvaneCore/Remote/Scripts/RemoteProcessLiveness.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/Remote/Scripts/TextFields.h"

#include <charconv>
#include <stdexcept>

namespace corvane::core::RemoteHostingScripts {

namespace {

using RemoteQuoting::singleQuoted;

// The machine's identity in the connect script's form, compared with the one expected.
std::string identityCheck(const std::string &identity) {
    return RemoteScript::machineIdentityLines() + R"sh(if [ "$cv_identity" != )sh" +
           singleQuoted(identity) + R"sh( ]; then
  printf 'machine\tother\nend\n'
  exit 0
fi
)sh";
}

std::string runtimeFolder(const RuntimeFolder &folder) {
    if (folder.kind == RuntimeFolder::Kind::path)
        return "cv_rt=" + singleQuoted(folder.value) + "\n";
    // An identity that is not one would let the deletion reach every installation's folder.
    if (!MachineFiles::isInstallID(folder.value))
        throw std::invalid_argument("not an installation identity: " + folder.value);
    return "cv_cache=$XDG_CACHE_HOME\n"
           "case $cv_cache in /*) ;; *) cv_cache=$HOME/.cache ;; esac\n"
           "cv_rt=$cv_cache/corvane/" +
           singleQuoted(folder.value) + "\n";
}

std::string candidates(const std::vector<std::string> &tmux) {
    std::string words;
    for (const auto &path : tmux)
        words += singleQuoted(path) + " ";
    return words +
           R"sh("$(command -v tmux 2>/dev/null)" /usr/bin/tmux /usr/local/bin/tmux /opt/homebrew/bin/tmux "$HOME/.local/bin/tmux")sh";
}

std::string sharedFunctions(const std::vector<std::string> &tmux) {
    return R"sh(cv_sock=$cv_rt/tmux.sock
cv_tm=''
cv_until=''
cv_nl='
'
cv_end_in() {
  cv_e=$(( $(date +%s) + $1 ))
  if [ -n "$cv_until" ] && [ "$cv_e" -gt "$cv_until" ]; then cv_e=$cv_until; fi
}
cv_pause() { sleep 0.1 2>/dev/null || sleep 1; }
cv_read() {
  cv_server=none
  cv_panes=''
  cv_why=''
  if [ ! -e "$cv_sock" ] && [ ! -h "$cv_sock" ]; then return 0; fi
  cv_server=unreadable
  for cv_c in )sh" +
           candidates(tmux) + R"sh(; do
    if [ -z "$cv_c" ] || [ ! -f "$cv_c" ] || [ ! -x "$cv_c" ]; then continue; fi
    if cv_o=$("$cv_c" -u -S "$cv_sock" list-panes -a -F '#{pane_pid} #{pane_dead} #{session_name}' 2>/dev/null); then
      cv_tm=$cv_c
      cv_server=listed
      cv_panes=$cv_o
      return 0
    fi
    cv_x=$("$cv_c" -u -S "$cv_sock" list-panes -a -F '#{pane_pid}' 2>&1 >/dev/null)
    case $cv_x in
      'no server running on'*|'error connecting to'*'(No such file or directory)'*)
        cv_tm=$cv_c
        cv_server=none
        return 0 ;;
    esac
    if [ -n "$cv_x" ]; then cv_why=$cv_x; fi
  done
  if [ -z "$cv_why" ]; then cv_why='no tmux there could read it'; fi
}
cv_var() {
  cv_v=$("$cv_tm" -u -S "$cv_sock" show-environment -t "=$1" "$2" 2>/dev/null) || return 0
  case $cv_v in "$2="*) printf '%s' "${cv_v#*=}" ;; esac
}
cv_live() {
  cv_agents=''
  cv_shells=''
  cv_count=0
  [ "$cv_server" = listed ] || return 0
  set -f
  cv_ifs=$IFS
  IFS=$cv_nl
  for cv_line in $cv_panes; do
    IFS=$cv_ifs
    cv_pid=${cv_line%% *}
    cv_rest=${cv_line#* }
    cv_dead=${cv_rest%% *}
    cv_name=${cv_rest#* }
    case $cv_pid in ''|*[!0-9]*) continue ;; esac
    [ "$cv_dead" = 0 ] || continue
    cv_count=$((cv_count + 1))
    cv_role=$(cv_var "$cv_name" CORVANE_ROLE)
    if [ "$cv_role" = shell ]; then cv_shells="$cv_shells $cv_pid"; else cv_agents="$cv_agents $cv_pid"; fi
    if [ "$1" = print ]; then
      printf 'pane\t%s\t%s\t%s\t%s\n' "$cv_pid" "$cv_role" "$cv_name" "$(cv_var "$cv_name" CORVANE_SESSION_KEY)"
    fi
  done
  IFS=$cv_ifs
  set +f
}
cv_bound() {
  cv_bcount=0
  [ -d "$cv_rt/launches" ] || return 0
  for cv_d in "$cv_rt"/launches/*; do
    [ -f "$cv_d/pid" ] || continue
    cv_bp=''
    { IFS= read -r cv_bp < "$cv_d/pid"; } 2>/dev/null
    case $cv_bp in ''|*[!0-9]*) continue ;; esac
    cv_runs "$cv_bp" || continue
    cv_bcount=$((cv_bcount + 1))
    if [ "$1" = print ]; then printf 'bound\t%s\t%s\n' "${cv_d##*/}" "$cv_bp"; fi
  done
}
cv_report() {
  if [ "$cv_server" = unreadable ]; then
    printf 'server\tunreadable\t%s\n' "$(printf '%s' "$cv_why" | tr '\t\n' '  ')"
  else
    printf 'server\t%s\n' "$cv_server"
  fi
  cv_live print
  cv_bound print
}
cv_letgo() {
  "$cv_tm" -u -S "$cv_sock" kill-server >/dev/null 2>&1
  cv_end_in 3
  while :; do
    cv_read
    [ "$cv_server" = none ] && return 0
    [ "$(date +%s)" -lt "$cv_e" ] || return 0
    cv_pause
  done
}
cv_read
)sh";
}

std::string shellList(const std::vector<std::int32_t> &pids) {
    std::string words;
    for (auto pid : pids) {
        if (!words.empty())
            words += ' ';
        words += std::to_string(pid);
    }
    return words;
}

std::string tokens(const std::vector<BoundProcess> &processes) {
    std::string words;
    for (const auto &process : processes) {
        std::string start = process.start;
        for (char &character : start)
            if (character == ' ')
                character = '_';
        if (!words.empty())
            words += ' ';
        words += std::to_string(process.pid) + "=" + start;
    }
    return words;
}

std::string lookStep(const RemovalStep::Look &look) {
    return R"sh(cv_word() ( set -f; cv_n=$1; shift; set -- $1; [ "$#" -ge "$cv_n" ] || exit 0; eval "printf '%s' \"\${$cv_n}\"" )
cv_front() {
  for cv_sp in $1; do
    case $cv_sp in ''|0|1|*[!0-9]*) continue ;; esac
    if [ -r "$cv_proc/$cv_sp/stat" ]; then
      cv_l=''
      { IFS= read -r cv_l < "$cv_proc/$cv_sp/stat"; } 2>/dev/null
      cv_l=${cv_l##*) }
      cv_pg=$(cv_word 3 "$cv_l")
      cv_fg=$(cv_word 6 "$cv_l")
    else
      cv_l=$(ps -o pgid=,tpgid= -p "$cv_sp" 2>/dev/null)
      cv_pg=$(cv_word 1 "$cv_l")
      cv_fg=$(cv_word 2 "$cv_l")
    fi
    case $cv_fg in ''|0|-*|*[!0-9]*) continue ;; esac
    [ "$cv_fg" != "$cv_pg" ] || continue
    cv_nm=''
    if [ -r "$cv_proc/$cv_fg/comm" ]; then
      { IFS= read -r cv_nm < "$cv_proc/$cv_fg/comm"; } 2>/dev/null
    else
      cv_nm=$(ps -o comm= -p "$cv_fg" 2>/dev/null)
      cv_nm=${cv_nm##*/}
    fi
    [ -n "$cv_nm" ] || cv_nm='a program'
    printf 'front\t%s\t%s\n' "$cv_sp" "$(printf '%s' "$cv_nm" | tr '\t\n' '  ')"
  done
}
cv_live
cv_front "$cv_shells ")sh" +
           singleQuoted(shellList(look.shells)) + "\n";
}

std::string stopStep(const RemovalStep::Stop &stop) {
    const auto grace = std::to_string(stop.grace);
    std::string text = startFunction() + R"sh(
cv_until=$(( $(date +%s) + )sh" +
                       grace + R"sh( * 3 + 3 ))
cv_dated() {
  for cv_x in $1; do
    case $cv_x in ''|0|1|*[!0-9]*) continue ;; esac
    printf ' %s=%s' "$cv_x" "$(cv_start "$cv_x")"
  done
}
cv_proved() {
  cv_pp=${1%%=*}
  cv_pe=${1#*=}
  case $cv_pp in ''|0|1|*[!0-9]*) return 1 ;; esac
  cv_pn=$(cv_start "$cv_pp")
}
cv_sig() {
  for cv_t in $2; do
    cv_proved "$cv_t" || continue
    if [ -z "$cv_pn" ] || [ "$cv_pn" = "$cv_pe" ]; then
      kill -s "$1" -- "-$cv_pp" 2>/dev/null && continue
    fi
    if [ -n "$cv_pe" ] && [ "$cv_pe" = "$cv_pn" ]; then kill -s "$1" "$cv_pp" 2>/dev/null; fi
  done
}
cv_alive() {
  for cv_t in $1; do
    cv_proved "$cv_t" || continue
    if [ -z "$cv_pn" ] || [ "$cv_pn" = "$cv_pe" ]; then
      cv_group_runs "$cv_pp" && return 0
    fi
    if [ -n "$cv_pe" ] && [ "$cv_pe" = "$cv_pn" ]; then
      cv_runs "$cv_pp" && return 0
    fi
  done
  return 1
}
cv_wait() {
  cv_end_in )sh" + grace +
                       R"sh(
  while cv_alive "$1"; do
    [ "$(date +%s)" -lt "$cv_e" ] || return 0
    cv_pause
  done
}
cv_live
)sh";
    if (!stop.agentsToo)
        text += "cv_agents=''\n";
    text += "cv_agents=\"$(cv_dated \"$cv_agents\") \"" + singleQuoted(tokens(stop.agents)) + "\n";
    text += "cv_shells=\"$(cv_dated \"$cv_shells\") \"" + singleQuoted(tokens(stop.shells)) + "\n";
    text += R"sh(cv_all="$cv_agents $cv_shells"
cv_sig HUP "$cv_all"
cv_wait "$cv_all"
cv_sig TERM "$cv_agents"
cv_sig KILL "$cv_shells"
cv_wait "$cv_all"
cv_sig KILL "$cv_all"
cv_wait "$cv_all"
cv_read
cv_live
if [ "$cv_server" = listed ] && [ "$cv_count" -eq 0 ]; then cv_letgo; fi
)sh";
    return text;
}

std::string deleteStep() {
    return R"sh(cv_live
if [ "$cv_server" = listed ] && [ "$cv_count" -eq 0 ]; then cv_letgo; fi
cv_bound
if [ "$cv_server" = none ] && [ "$cv_bcount" -eq 0 ]; then
  rm -rf -- "$cv_rt" 2>/dev/null
  rmdir -- "${cv_rt%/*}" 2>/dev/null
fi
)sh";
}

} // namespace

RemoteScript removal(const RemovalStep &step, const RuntimeFolder &folder,
                     const std::optional<std::string> &identity,
                     const std::vector<std::string> &tmux, std::string_view procRoot) {
    std::string body;
    if (identity)
        body += identityCheck(*identity);
    body += runtimeFolder(folder);
    body += "cv_proc=" + singleQuoted(procRoot) + "\n";
    body += RemoteProcessLiveness::functions("\"$cv_proc\"");
    body += sharedFunctions(tmux);
    const bool deleting = std::holds_alternative<RemovalStep::Delete>(step.value);
    if (const auto *look = std::get_if<RemovalStep::Look>(&step.value))
        body += lookStep(*look);
    else if (const auto *stop = std::get_if<RemovalStep::Stop>(&step.value))
        body += stopStep(*stop);
    else
        body += deleteStep();
    body += "cv_report\n";
    if (deleting)
        body += "if [ -e \"$cv_rt\" ] || [ -h \"$cv_rt\" ]; then printf 'kept\\n'; else "
                "printf 'deleted\\n'; fi\n";
    body += "printf 'end\\n'\n";
    return RemoteScript(std::move(body), RemoteToken::make(startMarkPrefix));
}

std::optional<RemovalAnswer> removalAnswer(const Bytes &output) {
    const auto all = records(output);
    if (!isWhole(all))
        return std::nullopt;
    RemovalAnswer answer;
    for (const auto &record : all) {
        const auto &word = record.front();
        if (word == "machine") {
            answer.isAnotherMachine = record.size() > 1 && record[1] == "other";
        } else if (word == "server") {
            const std::string state = record.size() > 1 ? record[1] : "";
            if (state == "none")
                answer.server = RemovalAnswer::Server::none();
            else if (state == "listed")
                answer.server = RemovalAnswer::Server::listed();
            else
                answer.server = RemovalAnswer::Server::unreadable(joinedFields(record, 2));
        } else if (word == "pane" && record.size() >= 4) {
            const auto pid = int32Field(record[1]);
            if (!pid)
                continue;
            RemovalAnswer::Pane pane;
            pane.pid = *pid;
            pane.role = record[2] == "shell"     ? ExecutionRole::shell
                        : record[2] == "console" ? ExecutionRole::console
                                                 : ExecutionRole::agent;
            pane.session = record[3];
            if (auto key = joinedFields(record, 4); !key.empty())
                pane.key = std::move(key);
            answer.panes.push_back(std::move(pane));
        } else if (word == "bound" && record.size() == 3) {
            if (const auto pid = int32Field(record[2]))
                answer.bound.push_back({record[1], *pid});
        } else if (word == "front" && record.size() >= 3) {
            const auto pid = int32Field(record[1]);
            if (!pid)
                continue;
            auto program = joinedFields(record, 2);
            answer.fronts.push_back({*pid, program.empty() ? "a program" : std::move(program)});
        } else if (word == "deleted") {
            answer.deleted = true;
        }
    }
    return answer;
}

std::vector<RemovalAnswer::Pane> RemovalAnswer::agents() const {
    std::vector<Pane> agents;
    for (const auto &pane : panes)
        if (pane.role == ExecutionRole::agent)
            agents.push_back(pane);
    return agents;
}

} // namespace corvane::core::RemoteHostingScripts
