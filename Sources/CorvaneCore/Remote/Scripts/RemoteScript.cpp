#include "CorvaneCore/Remote/Scripts/RemoteScript.h"

#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/Remote/Scripts/RemoteScriptText.h"
#include "model/Hashing.h"
#include "model/StringWarnings.h"
#include "model/Unicode.h"

#include <algorithm>
#include <vector>

namespace corvane::core {

namespace {

using RemoteFileScripts::scripttext::base64Lines;

std::vector<std::string_view> lineViewsOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

RemoteScript::CommandLineRefusal::CommandLineRefusal(std::string name)
    : name_(std::move(name)), description_(name_ + " is not a name a POSIX shell can export") {}

std::string RemoteScript::text() const {
    std::string text = "{\nprintf '%s\\n' " + RemoteQuoting::singleQuoted(startMark) + "\n";
    text += body;
    if (body.empty() || body.back() != '\n')
        text += '\n';
    text += "} </dev/null\n";
    return text;
}

Bytes RemoteScript::data() const {
    return bytes::fromText(text());
}

CORVANE_STRING_WARNINGS_OFF
std::string RemoteScript::commandLine(const Command &command) {
    // std::map already keeps the names in ascending order.
    for (const auto &[name, value] : command.environment) {
        if (!RemoteQuoting::isPortableName(name))
            throw CommandLineRefusal(name);
    }
    std::vector<std::string> lines;
    if (command.workingDirectory)
        lines.push_back("cd " + RemoteQuoting::singleQuoted(command.workingDirectory->string()) +
                        " || exit 125");
    std::string words = RemoteQuoting::singleQuoted(command.executable.string());
    for (const auto &argument : command.arguments)
        words += " " + RemoteQuoting::singleQuoted(argument);
    if (command.inheritsEnvironment) {
        for (const auto &[name, value] : command.environment)
            lines.push_back("export " + name + "=" + RemoteQuoting::singleQuoted(value));
        lines.push_back("exec " + words);
    } else {
        std::string line = "exec /usr/bin/env -i";
        for (const auto &[name, value] : command.environment)
            line += " " + RemoteQuoting::singleQuoted(name + "=" + value);
        lines.push_back(line + " " + words);
    }
    std::string joined;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0)
            joined += '\n';
        joined += lines[index];
    }
    return joined;
}
CORVANE_STRING_WARNINGS_ON

RemoteScript RemoteScript::running(const Command &command, std::string startMark) {
    return RemoteScript(commandLine(command), std::move(startMark));
}

std::optional<Bytes> RemoteScript::output(const Bytes &data, std::string_view startMark) {
    Bytes needle(startMark.begin(), startMark.end());
    needle.push_back('\n');
    const auto found = std::search(data.begin(), data.end(), needle.begin(), needle.end());
    if (found == data.end())
        return std::nullopt;
    return Bytes(found + static_cast<std::ptrdiff_t>(needle.size()), data.end());
}

RemoteScript::HereDocument RemoteScript::hereDocument(std::string_view text) {
    const auto lines = lineViewsOf(text);
    std::string delimiter;
    do {
        delimiter = RemoteToken::make("CORVANE_EOF_");
    } while (std::find(lines.begin(), lines.end(), delimiter) != lines.end());
    HereDocument document;
    document.redirection = "<<'" + delimiter + "'";
    document.lines = std::string(text);
    if (text.empty() || text.back() != '\n')
        document.lines += '\n';
    document.lines += delimiter + "\n";
    return document;
}

const std::string &RemoteScript::machineIdentityLines() {
    static const std::string lines = R"sh(cv_os=$(uname -s 2>/dev/null)
case "$cv_os" in Linux) cv_os=linux ;; Darwin) cv_os=darwin ;; esac
cv_uid=$(id -u 2>/dev/null)
cv_identity=
if [ "$cv_os" = linux ]; then
  cv_mid=$(head -n 1 /etc/machine-id 2>/dev/null)
  [ -n "$cv_mid" ] || cv_mid=$(head -n 1 /var/lib/dbus/machine-id 2>/dev/null)
  [ -n "$cv_mid" ] && cv_identity="linux:$cv_mid:uid:$cv_uid"
elif [ "$cv_os" = darwin ]; then
  cv_mid=$(ioreg -rd1 -c IOPlatformExpertDevice 2>/dev/null | awk -F'"' '$2 == "IOPlatformUUID" { print $4; exit }')
  [ -n "$cv_mid" ] && cv_identity="darwin:$cv_mid:uid:$cv_uid"
fi
)sh";
    return lines;
}

const std::string &RemoteScript::watchdogFunction() {
    // The word may come before `$!` has given the sleep's id, the sleep already started: the
    // trap notes it, and the watchdog looks at the note once the id is known. A brace group, not
    // a subshell: some shells would run `( ... ) &` as a process inside the one in $!. Some run
    // a trap that broke off the wait only at the next command: the sleep is ended there too.
    // The sleep is killed outright: just forked, it is still a shell with the watchdog's trap,
    // which would only note a TERM and then become the sleep.
    static const std::string lines = R"sh(cv_watchdog() {
  { cv_wz= cv_wgo=
    cv_wend() { kill -KILL "$cv_wz" 2>/dev/null; wait "$cv_wz"; exit 0; }
    trap 'cv_wgo=1; [ -z "$cv_wz" ] || cv_wend' TERM
    cv_ws=$1; shift
    sleep "$cv_ws" & cv_wz=$!
    [ -z "$cv_wgo" ] || cv_wend
    if wait "$cv_wz"; then kill -KILL "$@" 2>/dev/null; else cv_wend; fi; } >/dev/null 2>&1 </dev/null &
  cv_dog=$!
}
)sh";
    return lines;
}

std::string RemoteScript::writeFile(const Bytes &data, std::string_view path, bool privately) {
    const std::string quoted = RemoteQuoting::singleQuoted(path);
    const std::string prefix = privately ? "umask 077 && " : "";
    const std::string text = bytes::toText(data);
    const bool isText =
        unicode::isValidUtf8(text) && std::find(data.begin(), data.end(), 0) == data.end();
    if (isText) {
        const auto document = hereDocument(text);
        return "rm -f " + quoted + " && (" + prefix + "exec head -c " +
               std::to_string(data.size()) + " > " + quoted + ") " + document.redirection + "\n" +
               document.lines;
    }
    const auto document = hereDocument(base64Lines(data));
    return "rm -f " + quoted + " && (" + prefix + "exec base64 --decode > " + quoted + ") " +
           document.redirection + "\n" + document.lines;
}

} // namespace corvane::core

std::size_t std::hash<corvane::core::RemoteScript>::operator()(
    const corvane::core::RemoteScript &script) const noexcept {
    return corvane::hashValues(script.startMark, script.body);
}
