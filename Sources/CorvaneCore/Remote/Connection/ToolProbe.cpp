/*
 * Builds one shell script that calls cv_probe for each candidate path, and reads back the
 * tab-separated lines it prints. The constructor and answers() share one format: key, path,
 * metadata and version on a line, then a closing "end" line. The constructor also records the
 * keys, and answers() takes a line only for one of them, so output must be read by the probe that
 * made its script.
 */
#include "CorvaneCore/Remote/Connection/ToolProbe.h"

#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/Remote/Scripts/TextFields.h"
#include "model/AsciiCharacters.h"
#include "model/Unicode.h"
#include "model/WholeNumber.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace corvane::core {

namespace {

using RemoteQuoting::singleQuoted;

// Both stat forms print inode, size and modification time in the order metadataOf reads them. Tabs
// and line ends are stripped from the version, and a path holding a tab is blanked, so that a line
// keeps its four fields. The version goes through a file in the runtime folder when there is one,
// else through a pipe.
constexpr const char *functions = R"SH(cv_tab=$(printf '\t')
cv_stat() {
  if [ "$CV_STAT" = bsd ]; then
    stat -L -f '%i %z %m' "$1" 2>/dev/null
  else
    stat -L -c '%i %s %Y' "$1" 2>/dev/null
  fi
}
cv_version() {
  if [ -n "$CV_RT" ] && [ -d "$CV_RT" ]; then
    cv_out=$CV_RT/version.$$
    ( if [ -n "$CV_PATH" ]; then PATH=$CV_PATH; export PATH; fi; exec "$1" --version ) >"$cv_out" 2>/dev/null </dev/null &
    cv_pid=$!
    cv_watchdog "$CV_WAIT" "$cv_pid"
    wait "$cv_pid" 2>/dev/null
    kill "$cv_dog" 2>/dev/null; wait "$cv_dog" 2>/dev/null
    cv_line=
    IFS= read -r cv_line <"$cv_out" 2>/dev/null
    rm -f "$cv_out"
    printf '%s' "$cv_line"
  else
    { ( if [ -n "$CV_PATH" ]; then PATH=$CV_PATH; export PATH; fi; exec "$1" --version ) 2>/dev/null </dev/null &
      cv_pid=$!
      cv_watchdog "$CV_WAIT" "$cv_pid"
      wait "$cv_pid" 2>/dev/null
      kill "$cv_dog" 2>/dev/null; wait "$cv_dog" 2>/dev/null
      printf '\n'
    } | { IFS= read -r cv_line; printf '%s' "$cv_line"; }
  fi
}
cv_probe() {
  cv_path=$2
  case "$cv_path" in
    "~") cv_path=$HOME ;;
    "~/"*) cv_path=$HOME/${cv_path#"~/"} ;;
  esac
  cv_meta=
  cv_ver=
  if [ -f "$cv_path" ] && [ -x "$cv_path" ]; then
    cv_meta=$(cv_stat "$cv_path")
    cv_ver=$(cv_version "$cv_path" | tr -d '\t\r\n')
  fi
  case "$cv_path" in *"$cv_tab"*) cv_path= ;; esac
  printf '%s\t%s\t%s\t%s\n' "$1" "$cv_path" "$cv_meta" "$cv_ver"
})SH";

// The number must fill the text: "12.5" is taken, while "12.5x" and an empty text are refused.
std::optional<double> realNumber(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Empty pieces are skipped, so doubled spaces do no harm, and the empty field printed for a path
// that is no executable file gives no metadata.
std::optional<FileMetadata> metadataOf(std::string_view field) {
    std::vector<std::string_view> pieces;
    for (auto piece : splitFields(field, ' '))
        if (!piece.empty())
            pieces.push_back(piece);
    if (pieces.size() != 3)
        return std::nullopt;
    const auto inode = wholeInteger<std::uint64_t>(pieces[0]);
    const auto size = wholeInteger<std::uint64_t>(pieces[1]);
    const auto seconds = realNumber(pieces[2]);
    if (!inode || !size || !seconds)
        return std::nullopt;
    return FileMetadata{*inode, *size, date::fromSecondsSince1970(*seconds)};
}

} // namespace

ToolProbe::ToolProbe(const std::map<std::string, std::string> &paths,
                     RemoteConnectReport::StatDialect stat,
                     const std::optional<std::string> &searchPath,
                     const std::optional<std::string> &runtimeFolder, std::int64_t versionDeadline)
    : script_("", RemoteToken::make("CORVANE_")) {
    // The variables and the watchdog come before the probe calls because the shell runs the body
    // from top to bottom. An absent search path or runtime folder becomes an empty variable, which
    // the functions test with -n.
    std::string body;
    body += "CV_PATH=" + singleQuoted(searchPath.value_or("")) + "\n";
    body +=
        "CV_STAT=" + singleQuoted(stat == RemoteConnectReport::StatDialect::bsd ? "bsd" : "gnu") +
        "\n";
    body += "CV_RT=" + singleQuoted(runtimeFolder.value_or("")) + "\n";
    body += "CV_WAIT=" + std::to_string(std::max<std::int64_t>(versionDeadline, 1)) + "\n";
    body += RemoteScript::watchdogFunction();
    body += functions;
    // std::map keeps the keys in ascending order.
    for (const auto &[key, path] : paths) {
        keys_.push_back(key);
        // Quoting keeps the shell from expanding "~", which is why cv_probe does it itself.
        body += "\ncv_probe " + singleQuoted(key) + " " + singleQuoted(path);
    }
    body += "\nprintf 'end\\n'";
    script_.body = std::move(body);
}

std::optional<std::map<std::string, ToolProbe::Answer>>
ToolProbe::answers(const Bytes &output, std::int32_t status) const {
    if (status != 0)
        return std::nullopt;
    const std::string text = unicode::repairUtf8(bytes::toText(output));
    // "end" must be a line of its own, so a last line that merely finishes with these letters does
    // not pass. With no candidates the output is "end" alone.
    const bool complete =
        text == "end\n" || (text.size() >= 5 && text.compare(text.size() - 5, 5, "\nend\n") == 0);
    if (!complete)
        return std::nullopt;
    std::map<std::string, Answer> answers;
    for (auto line : splitFields(text, '\n')) {
        if (line.empty())
            continue;
        const auto fields = splitFields(line, '\t');
        // The "end" line has one field and drops out here, as do blanked paths and stray output.
        if (fields.size() != 4 || fields[1].empty() ||
            std::find(keys_.begin(), keys_.end(), fields[0]) == keys_.end())
            continue;
        Answer answer;
        answer.path = std::string(fields[1]);
        answer.metadata = metadataOf(fields[2]);
        if (answer.metadata)
            answer.version = version(fields[3]);
        answers[std::string(fields[0])] = std::move(answer);
    }
    return answers;
}

// Tries every start until three numbers joined by dots are found. In "tool 1.2 3.4.5-rc1" the
// start at "1.2" stops after two numbers, and the later start gives "3.4.5-rc1".
std::optional<std::string> ToolProbe::version(std::string_view text) {
    for (std::size_t start = 0; start < text.size(); ++start) {
        std::size_t index = start;
        int numbers = 0;
        while (numbers < 3) {
            const std::size_t digits = index;
            while (index < text.size() && ascii::isDigit(text[index]))
                ++index;
            if (index == digits)
                break;
            ++numbers;
            if (numbers < 3) {
                if (index >= text.size() || text[index] != '.')
                    break;
                ++index;
            }
        }
        if (numbers < 3)
            continue;
        while (index < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[index])) || text[index] == '.' ||
                text[index] == '+' || text[index] == '-'))
            ++index;
        return std::string(text.substr(start, index - start));
    }
    return std::nullopt;
}

} // namespace corvane::core
