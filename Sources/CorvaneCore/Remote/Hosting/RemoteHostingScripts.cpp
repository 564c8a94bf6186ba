#include "CorvaneCore/Remote/Hosting/RemoteHostingScripts.h"

#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/Remote/Scripts/TextFields.h"
#include "model/Sha256.h"
#include "model/Unicode.h"
#include "model/Uuid.h"

#include <fmt/format.h>

namespace corvane::core::RemoteHostingScripts {

namespace {

using RemoteQuoting::singleQuoted;

std::string firstLine(std::string_view text) {
    return std::string(text.substr(0, text.find('\n')));
}

} // namespace

std::vector<std::vector<std::string>> records(const Bytes &output) {
    const auto text = unicode::repairUtf8(
        std::string_view(reinterpret_cast<const char *>(output.data()), output.size()));
    std::vector<std::vector<std::string>> result;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line(text.data() + start, end - start);
        if (!line.empty()) {
            std::vector<std::string> fields;
            std::size_t from = 0;
            for (;;) {
                const auto tab = line.find('\t', from);
                fields.emplace_back(line.substr(from, tab - from));
                if (tab == std::string_view::npos)
                    break;
                from = tab + 1;
            }
            result.push_back(std::move(fields));
        }
        start = end + 1;
    }
    return result;
}

bool isWhole(const std::vector<std::vector<std::string>> &records) {
    return !records.empty() && !records.back().empty() && records.back().front() == "end";
}

std::string tmux(const RemoteHeldTmux &held, bool startingServer) {
    std::string prefix;
    for (const std::string &word : {held.executable, std::string("-u"), std::string("-S"),
                                    held.socket, std::string("-f"), held.configuration}) {
        if (!prefix.empty())
            prefix += ' ';
        prefix += singleQuoted(word);
    }
    if (startingServer && held.startsUnderSystemd)
        return "systemd-run --user --scope --quiet -- " + prefix;
    return prefix;
}

std::string marker(std::string_view configuration) {
    const auto digest = sha256(configuration);
    std::string digits;
    for (std::size_t index = 0; index < 8; ++index)
        digits += fmt::format("{:02x}", digest[index]);
    return "# corvane-config " + digits;
}

RemoteScript prepare(const RemoteHeldTmux &held, std::string_view configuration) {
    const auto first = firstLine(configuration);
    const auto temporary = held.configuration + ".new";
    const auto check = "cvcheck-" + Uuid::random().lowercaseText().substr(0, 8);
    const auto token = RemoteToken::make("");
    const auto plain = tmux(held, false);
    const auto starting = tmux(held, true);
    const auto target = singleQuoted("=" + check);
    const auto assignment = singleQuoted("CORVANE_CHECK=" + token);

    std::string body;
    body += "cv_conf=" + singleQuoted(held.configuration) + "\n";
    body += "cv_sock=" + singleQuoted(held.socket) + "\n";
    body += "cv_have=''\n";
    body += "{ IFS= read -r cv_have < \"$cv_conf\"; } 2>/dev/null\n";
    body += "if [ \"$cv_have\" = " + singleQuoted(first) + " ]; then\n";
    body += "  printf 'config\\tsame\\n'\n";
    body += "else\n";
    body += RemoteScript::writeFile(bytes::fromText(configuration), temporary, false);
    body += "  if [ -f " + singleQuoted(temporary) + " ] && mv -f " + singleQuoted(temporary) +
            " \"$cv_conf\"; then\n";
    body += "    printf 'config\\twritten\\n'\n";
    body += "    if [ -S \"$cv_sock\" ]; then " + plain +
            " source-file \"$cv_conf\" >/dev/null 2>&1; fi\n";
    body += "  else\n";
    body += "    printf 'config\\tfailed\\n'\n";
    body += "  fi\n";
    body += "fi\n";
    const std::string start = starting + " new-session -d -s " + singleQuoted(check) +
                              " -x 80 -y 24 -c \"$HOME\" -e " + assignment +
                              " -- sleep 30 2>&1 </dev/null";
    // A server whose last session just ended is still going away: a client that reaches it then
    // is told it exited. The next start gets a server of its own.
    body += "if cv_e=$(" + start +
            ") || { case $cv_e in *'server exited unexpectedly'*) sleep 1; cv_e=$(" + start +
            ") ;; *) false ;; esac; }; then\n";
    body +=
        "  cv_v=$(" + plain + " show-environment -t " + target + " CORVANE_CHECK 2>/dev/null)\n";
    body += "  cv_p=$(" + plain + " list-panes -t " + target + " -F '#{pane_pid}' 2>/dev/null)\n";
    body += "  " + plain + " kill-session -t " + target + " >/dev/null 2>&1\n";
    body += "  if [ \"$cv_v\" != " + assignment + " ]; then\n";
    body += "    printf 'verify\\tfailed\\ttmux did not keep a session'\\''s environment\\n'\n";
    body += "  elif [ -z \"$cv_p\" ]; then\n";
    body += "    printf 'verify\\tfailed\\ttmux did not report a session'\\''s pane\\n'\n";
    body += "  else\n";
    body += "    printf 'verify\\tok\\n'\n";
    body += "  fi\n";
    body += "else\n";
    body += "  printf 'verify\\tfailed\\t%s\\n' \"$(printf '%s' \"$cv_e\" | tr '\\t\\n' '  ')\"\n";
    body += "fi\n";
    body += "printf 'end\\n'\n";
    return RemoteScript(std::move(body), RemoteToken::make(startMarkPrefix));
}

std::string startFunction() {
    // A subshell, so that its `set` changes nothing of the caller's.
    return R"sh(cv_start() (
  set -f
  if [ -r "/proc/$1/stat" ]; then
    cv_l=''
    { IFS= read -r cv_l < "/proc/$1/stat"; } 2>/dev/null
    [ -n "$cv_l" ] || exit 0
    set -- ${cv_l##*) }
    [ "$#" -ge 20 ] && printf '%s\n' "${20}"
  else
    cv_l=$(TZ=UTC LC_ALL=C ps -o lstart= -p "$1" 2>/dev/null)
    [ -n "$cv_l" ] || exit 0
    set -- $cv_l
    printf '%s_%s_%s_%s_%s\n' "$1" "$2" "$3" "$4" "$5"
  fi
))sh";
}

std::optional<Preparation> preparation(const Bytes &output) {
    const auto all = records(output);
    if (!isWhole(all))
        return std::nullopt;
    Preparation answer;
    answer.failure = "tmux said nothing about the round trip";
    for (const auto &record : all) {
        if (record.empty())
            continue;
        if (record[0] == "config") {
            answer.wroteConfiguration = record.size() > 1 && record[1] == "written";
        } else if (record[0] == "verify") {
            if (record.size() > 1 && record[1] == "ok") {
                answer.failure.reset();
            } else {
                const auto reason = joinedFields(record, 2);
                answer.failure = reason.empty() ? "tmux could not start a session"
                                                : "tmux could not start a session: " + reason;
            }
        }
    }
    return answer;
}

} // namespace corvane::core::RemoteHostingScripts
