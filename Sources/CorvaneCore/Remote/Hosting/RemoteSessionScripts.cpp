#include "CorvaneCore/Remote/Hosting/RemoteHostingScripts.h"
#include "CorvaneCore/Remote/Scripts/RemoteProcessLiveness.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/Remote/Scripts/TextFields.h"

#include <algorithm>
#include <filesystem>

namespace corvane::core::RemoteHostingScripts {

namespace {

using RemoteQuoting::singleQuoted;

RemoteScript script(std::string body) {
    return RemoteScript(std::move(body) + "printf 'end\\n'\n", RemoteToken::make(startMarkPrefix));
}

// The first record of a whole answer; absent when the answer is not whole.
std::optional<std::vector<std::string>> firstRecord(const Bytes &output) {
    const auto all = records(output);
    if (!isWhole(all))
        return std::nullopt;
    return all.front();
}

// tmux's error text when nothing answers at the server's socket, and when the socket itself is
// missing.
constexpr std::string_view noServerCase = "'no server running on'*";
constexpr std::string_view noSocketCase = "'error connecting to'*'(No such file or directory)'*";

} // namespace

RemoteScript alive(std::optional<std::int32_t> pid, std::string_view pidFile) {
    std::string body = RemoteProcessLiveness::functions("/proc");
    body += "cv_p=" + (pid ? std::to_string(*pid) : std::string("''")) + "\n";
    body += "if [ -z \"$cv_p\" ]; then { IFS= read -r cv_p < " + singleQuoted(pidFile) +
            "; } 2>/dev/null; fi\n";
    body += R"sh(case $cv_p in
  ''|*[!0-9]*) printf 'gone\n' ;;
  *) if cv_runs "$cv_p"; then printf 'alive\n'; else printf 'gone\n'; fi ;;
esac
)sh";
    return script(std::move(body));
}

std::optional<bool> aliveAnswer(const Bytes &output) {
    const auto first = firstRecord(output);
    if (!first)
        return std::nullopt;
    if ((*first)[0] == "alive")
        return true;
    if ((*first)[0] == "gone")
        return false;
    return std::nullopt;
}

std::string ladder(ExecutionRole role, StopMode mode, int grace) {
    if (mode == StopMode::kill)
        return R"sh(trap '' HUP; kill -s KILL -- "-$1" 2>/dev/null || kill -s KILL "$1" 2>/dev/null)sh";
    std::string text =
        "trap '' HUP\n" + startFunction() + "\n" + RemoteProcessLiveness::functions("/proc");
    text += R"sh(cv_st=$2; [ -n "$cv_st" ] || cv_st=$(cv_start "$1")
cv_same() { [ -n "$cv_st" ] && [ "$(cv_start "$1")" = "$cv_st" ]; }
cv_ours() { cv_now=$(cv_start "$1"); [ -z "$cv_now" ] || [ "$cv_now" = "$cv_st" ]; }
cv_sig() {
  if cv_ours "$1" && kill -s "$2" -- "-$1" 2>/dev/null; then return 0; fi
  if cv_same "$1"; then kill -s "$2" "$1" 2>/dev/null; fi
}
cv_alive() {
  if cv_ours "$1" && cv_group_runs "$1"; then return 0; fi
  cv_same "$1" && cv_runs "$1"
}
kill -s HUP -- "-$1" 2>/dev/null || kill -s HUP "$1" 2>/dev/null || exit 0)sh";
    const std::vector<std::string> signals = role == ExecutionRole::shell
                                                 ? std::vector<std::string>{"KILL"}
                                                 : std::vector<std::string>{"TERM", "KILL"};
    for (const auto &signal : signals) {
        text += "\nsleep " + std::to_string(grace);
        text += "\ncv_alive \"$1\" || exit 0";
        text += "\ncv_sig \"$1\" " + signal;
    }
    return text;
}

std::optional<bool> stopAnswer(const Bytes &output) {
    const auto first = firstRecord(output);
    if (!first)
        return std::nullopt;
    return (*first)[0] == "stopping";
}

RemoteScript clear(const std::vector<Clearing> &clearings,
                   const std::optional<RemoteHeldTmux> &server) {
    std::string body;
    for (const auto &clearing : clearings) {
        const auto remove = "rm -rf -- " + singleQuoted(clearing.launchFolder);
        if (!clearing.session || !server) {
            body += remove + "\n";
            continue;
        }
        const auto prefix = tmux(*server, false);
        const auto target = singleQuoted("=" + *clearing.session);
        const auto kill = clearing.endsSession
                              ? prefix + " kill-session -t " + target + " >/dev/null 2>&1; "
                              : std::string();
        if (!clearing.pid) {
            body += kill + remove + "\n";
            continue;
        }
        body += "if cv_o=$(" + prefix + " list-panes -s -t " + target +
                " -F '#{pane_pid} #{pane_dead}' 2>/dev/null); then\n";
        body += "  if printf '%s\\n' \"$cv_o\" | grep -qxF " +
                singleQuoted(std::to_string(*clearing.pid) + " 0") +
                "; then cv_keep=yes; else cv_keep=no; fi\n";
        body += "else\n";
        body += "  cv_x=$(" + prefix + " list-panes -s -t " + target +
                " -F '#{pane_pid}' 2>&1 >/dev/null)\n";
        // The session is gone, or its whole server.
        body += "  case $cv_x in \"can't find\"*|" + std::string(noServerCase) + "|" +
                std::string(noSocketCase) + ") cv_keep=no ;; *) cv_keep=yes ;; esac\n";
        body += "fi\n";
        body += "if [ \"$cv_keep\" = yes ]; then printf 'kept\\t%s\\n' " +
                singleQuoted(*clearing.session) + "; else " + kill + remove + "; fi\n";
    }
    return script(std::move(body));
}

std::optional<std::vector<std::string>> keptSessions(const Bytes &output) {
    const auto all = records(output);
    if (!isWhole(all))
        return std::nullopt;
    std::vector<std::string> kept;
    for (const auto &record : all)
        if (record[0] == "kept" && record.size() > 1)
            kept.push_back(record[1]);
    return kept;
}

RemoteScript panes(const RemoteHeldTmux &held) {
    const auto prefix = tmux(held, false);
    const std::string listing = prefix + " list-panes -a -F '#{session_name} #{pane_pid} "
                                         "#{pane_dead} #{pane_dead_status} #{pane_dead_signal}'";
    const auto folder = std::filesystem::path(held.socket).parent_path().string();
    // Said only when the folder is known to be missing, not merely unreadable.
    std::string body = "cv_folder() {\n  [ -e " + singleQuoted(folder) +
                       " ] && return 0\n  case $(LC_ALL=C ls -d " + singleQuoted(folder) +
                       " 2>&1 >/dev/null) in\n    *'No such file or directory'*) "
                       "printf 'folder\\tgone\\n' ;;\n  esac\n}\n";
    body += "if [ ! -e " + singleQuoted(held.socket) +
            " ]; then\n  printf 'state\\tno-socket\\n'\n  cv_folder\n";
    body += "elif cv_o=$(" + listing + " 2>/dev/null); then\n";
    body += "  printf 'state\\tok\\n'\n";
    body += "  printf '%s\\n' \"$cv_o\" | while IFS= read -r cv_l; do [ -n \"$cv_l\" ] && "
            "printf 'pane\\t%s\\n' \"$cv_l\"; done\n";
    body += "else\n";
    body += "  cv_x=$(" + listing + " 2>&1 >/dev/null)\n";
    body += "  case $cv_x in\n    " + std::string(noServerCase) +
            ") printf 'state\\tno-server\\n' ;;\n";
    body += "    " + std::string(noSocketCase) + ") printf 'state\\tno-socket\\n'; cv_folder ;;\n";
    body += "    *) printf 'state\\tfailed\\t%s\\n' \"$(printf '%s' \"$cv_x\" | tr '\\t\\n' '  "
            "')\" ;;\n";
    body += "  esac\nfi\n";
    return script(std::move(body));
}

std::optional<PaneListing> paneListing(const Bytes &output) {
    const auto all = records(output);
    if (!isWhole(all))
        return std::nullopt;
    std::optional<std::string> state;
    std::map<std::string, std::vector<HostedPane>> listed;
    bool folderGone = false;
    for (const auto &record : all) {
        if (record[0] == "folder") {
            folderGone = record.size() > 1 && record[1] == "gone";
        } else if (record[0] == "state") {
            state = record.size() > 1 ? std::optional<std::string>(record[1]) : std::nullopt;
        } else if (record[0] == "pane") {
            const auto line = joinedFields(record, 1);
            const auto space = line.find(' ');
            if (space == std::string::npos)
                continue;
            auto session = line.substr(0, space);
            if (auto pane = HostedPane::from(session, std::string_view(line).substr(space + 1)))
                listed[session].push_back(std::move(*pane));
        }
    }
    if (state == "ok")
        return PaneListing{PaneListing::Kind::listed, std::move(listed)};
    if (state == "no-server")
        return PaneListing{PaneListing::Kind::noServer, {}};
    if (state == "no-socket")
        return PaneListing{PaneListing::Kind::noSocket, {}, folderGone};
    return std::nullopt;
}

RemoteScript processStart(std::int32_t pid, RemoteSystem system) {
    const auto number = std::to_string(pid);
    if (system == RemoteSystem::linux)
        return script("cv_s=''\n{ IFS= read -r cv_s < /proc/" + number +
                      R"sh(/stat; } 2>/dev/null
if [ -z "$cv_s" ]; then
  printf 'gone\n'
else
  set -f
  set -- ${cv_s##*) }
  case $1 in
    Z|X|x) printf 'gone\n' ;;
    *) if [ "$#" -ge 20 ]; then eval "printf 'alive\t%s\n' \"\${20}\""; else printf 'gone\n'; fi ;;
  esac
fi
)sh");
    return script("cv_s=$(TZ=UTC LC_ALL=C ps -o stat=,lstart= -p " + number + R"sh( 2>/dev/null)
set -f
set -- $cv_s
case $1 in
  ''|Z*) printf 'gone\n' ;;
  *) printf 'alive\t%s %s %s %s %s\n' "$2" "$3" "$4" "$5" "$6" ;;
esac
)sh");
}

std::optional<ProcessStartAnswer> processStartAnswer(const Bytes &output) {
    const auto all = records(output);
    if (!isWhole(all))
        return std::nullopt;
    const auto &first = all.front();
    if (first[0] == "alive")
        return ProcessStartAnswer{joinedFields(first, 1)};
    if (first[0] == "gone")
        return ProcessStartAnswer{std::nullopt};
    return std::nullopt;
}

RemoteScript foreground(std::int32_t shell, RemoteSystem system) {
    const auto number = std::to_string(shell);
    std::string body = "set -f\n";
    if (system == RemoteSystem::linux) {
        body += "cv_s=''\n{ IFS= read -r cv_s < /proc/" + number + "/stat; } 2>/dev/null\n";
        body += R"sh(if [ -z "$cv_s" ]; then printf 'gone\nend\n'; exit 0; fi
set -- ${cv_s##*) }
cv_pg=$3
cv_fg=$6
)sh";
    } else {
        body += "cv_s=$(ps -o pgid=,tpgid= -p " + number + " 2>/dev/null)\n";
        body += R"sh(if [ -z "$cv_s" ]; then printf 'gone\nend\n'; exit 0; fi
set -- $cv_s
cv_pg=$1
cv_fg=$2
)sh";
    }
    body += R"sh(case $cv_fg in ''|0|-*|*[!0-9]*) cv_fg='' ;; esac
if [ -n "$cv_fg" ] && [ "$cv_fg" != "$cv_pg" ]; then
  cv_nm=''
)sh";
    if (system == RemoteSystem::linux)
        body += "  { IFS= read -r cv_nm < \"/proc/$cv_fg/comm\"; } 2>/dev/null\n";
    else
        body += "  cv_nm=$(ps -o comm= -p \"$cv_fg\" 2>/dev/null)\n  cv_nm=${cv_nm##*/}\n";
    body += R"sh(  [ -n "$cv_nm" ] || cv_nm='a program'
  printf 'front\t%s\n' "$(printf '%s' "$cv_nm" | tr '\t\n' '  ')"
else
  printf 'prompt\n'
fi
)sh";
    return script(std::move(body));
}

std::optional<std::string> foregroundAnswer(const Bytes &output) {
    const auto first = firstRecord(output);
    if (!first || (*first)[0] != "front")
        return std::nullopt;
    auto name = joinedFields(*first, 1);
    return name.empty() ? std::string("a program") : name;
}

RemoteScript sweep(std::string_view runtimeFolder, const std::vector<ExecutionID> &owned) {
    std::vector<std::string> names;
    for (const auto &id : owned)
        names.push_back(id.description());
    std::sort(names.begin(), names.end());
    std::string list = " ";
    for (const auto &name : names)
        list += name + " ";
    const auto launches = singleQuoted(std::string(runtimeFolder) + "/launches");
    std::string body = RemoteProcessLiveness::functions("/proc");
    body += "cv_owned=" + singleQuoted(list) + "\ncv_n=0\n";
    body += "if [ -d " + launches + " ]; then\n  for cv_d in " + launches + "/*; do\n";
    body += R"sh(    [ -d "$cv_d" ] || continue
    cv_name=${cv_d##*/}
    case $cv_name in ????????-????-????-????-????????????) ;; *) continue ;; esac
    case $cv_owned in *" $cv_name "*) continue ;; esac
    cv_p=''
    { IFS= read -r cv_p < "$cv_d/pid"; } 2>/dev/null
    case $cv_p in ''|*[!0-9]*) ;; *) cv_runs "$cv_p" && continue ;; esac
    rm -rf -- "$cv_d" && cv_n=$((cv_n + 1))
  done
fi
printf 'swept\t%s\n' "$cv_n"
)sh";
    return script(std::move(body));
}

} // namespace corvane::core::RemoteHostingScripts
