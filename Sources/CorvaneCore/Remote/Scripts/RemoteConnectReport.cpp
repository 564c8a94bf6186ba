/*
 * Turns the raw output of the connect script into a RemoteConnectReport. The parser cuts the
 * output at its start mark, splits it into records of tab-separated fields, decodes the values and
 * gathers them into a table by key, with the repeatable records kept aside. The read functions
 * then fill the report from the finished table, so they do not depend on the order in which
 * different keys arrived. A missing or unrecognised value becomes an absent field or a fallback,
 * while a missing start mark or end record makes parsing throw.
 */
#include "CorvaneCore/Remote/Scripts/RemoteConnectReport.h"

#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/Remote/Scripts/RemoteScript.h"
#include "model/Json.h"
#include "model/Unicode.h"
#include "model/WholeNumber.h"

#include <algorithm>
#include <charconv>

namespace corvane::core {

namespace {

using Table = std::map<std::string, std::vector<Bytes>>;

const Bytes &encodedPrefix() {
    static const Bytes prefix{'b', '6', '4', ':'};
    return prefix;
}

// Runs after the line has been split, so an encoded value may hold tabs, line feeds or NUL bytes.
// A field without the prefix passes through as it is. "b64:aGk=" becomes "hi", and base64 that
// does not decode becomes an empty value, which textOf then reports as absent.
Bytes decodedField(Bytes field) {
    const Bytes &prefix = encodedPrefix();
    if (field.size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), field.begin()))
        return field;
    // The 4 is the length of the prefix and has to change together with encodedPrefix.
    const std::string encoded(field.begin() + 4, field.end());
    return bytes::base64Decode(encoded).value_or(Bytes{});
}

// Reads the first value of the record and repairs bad UTF-8. An empty value counts as a missing
// one, so a caller that gets text may use front() without checking its length.
std::optional<std::string> textOf(const Table &table, const std::string &key) {
    const auto found = table.find(key);
    if (found == table.end() || found->second.empty())
        return std::nullopt;
    std::string text = unicode::repairUtf8(bytes::toText(found->second.front()));
    if (text.empty())
        return std::nullopt;
    return text;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    return wholeInteger<std::int64_t>(text, PlusSign::allowed);
}

std::optional<std::int64_t> numberOf(const Table &table, const std::string &key) {
    const auto text = textOf(table, key);
    return text ? parseInteger(*text) : std::nullopt;
}

// A missing key, or a word other than "yes" and "no", gives an absent answer, which keeps "not
// known" apart from false. Callers that want a plain bool compare the result with true.
std::optional<bool> flagOf(const Table &table, const std::string &key) {
    const auto text = textOf(table, key);
    if (text == "yes")
        return true;
    if (text == "no")
        return false;
    return std::nullopt;
}

// Relative names are dropped: "/usr/bin/git" is kept, while "git" gives an absent path.
std::optional<std::string> absolutePathOf(const Table &table, const std::string &key) {
    auto text = textOf(table, key);
    if (!text || text->front() != '/')
        return std::nullopt;
    return text;
}

// The fallback covers both a missing value and a word that the enum's raw value table does not
// list, so a new word from the script does not fail the parse.
template <typename E> E rawOr(const std::optional<std::string> &text, E fallback) {
    if (!text)
        return fallback;
    return fromRawValue<E>(*text).value_or(fallback);
}

std::size_t find(const Bytes &data, std::string_view needle, std::size_t from) {
    // An iterator moved past the end would be undefined behaviour, so a start beyond the data is
    // answered as not found.
    if (from > data.size())
        return std::string::npos;
    const auto found = std::search(data.begin() + static_cast<std::ptrdiff_t>(from), data.end(),
                                   needle.begin(), needle.end());
    return found == data.end() ? std::string::npos : static_cast<std::size_t>(found - data.begin());
}

RemoteFileTools fileToolsOf(const Table &table) {
    RemoteFileTools tools;
    if (auto digest = textOf(table, "file-digest"))
        tools.digest = fromRawValue<RemoteFileTools::Digest>(*digest);
    if (auto resolver = textOf(table, "file-resolve"))
        tools.resolver = fromRawValue<RemoteFileTools::Resolver>(*resolver);
    tools.resolvesMissing = flagOf(table, "file-realpath-m") == true;
    // The flag is kept only when it is one of the listed spellings, so other text from the machine
    // leaves base64Decode absent and files there read-only.
    if (auto flag = textOf(table, "file-base64");
        flag && RemoteFileTools::base64DecodeFlags().count(*flag))
        tools.base64Decode = flag;
    tools.copier = rawOr(textOf(table, "file-cp"), RemoteFileTools::Copier::other);
    tools.headTakesNUL = flagOf(table, "file-head-z") == true;
    // Stays optional, unlike the flags around it, so that RemoteFileDialect can pick a default by
    // system when the script gave no answer.
    tools.isCaseSensitive = flagOf(table, "file-case-sensitive");
    tools.moveRefusesFolders = flagOf(table, "file-mv-t") == true;
    return tools;
}

} // namespace

const char *RemoteConnectReport::ParseError::what() const noexcept {
    return kind_ == Kind::noStartMark ? "the connect script did not start"
                                      : "the connect script stopped before it finished";
}

bool RemoteConnectReport::CodexAppServerAnswer::isAppServerMode() const {
    if (status && *status != 0)
        return false;
    // With exceptions turned off, malformed output comes back as a discarded document instead of a
    // throw. An array or a bare number parses, but is still refused by the object test.
    const auto document = Json::parse(output.begin(), output.end(), nullptr, false);
    return !document.is_discarded() && document.is_object();
}

// For "a\tb\n\nc\n" the result is {a, b} and {c}. Each record has at least one field, which parse
// relies on when it calls front(); a tab at the end of a line adds an empty last field.
std::vector<std::vector<Bytes>> RemoteConnectReport::records(const Bytes &data) {
    std::vector<std::vector<Bytes>> records;
    std::size_t start = 0;
    while (true) {
        const auto end =
            std::find(data.begin() + static_cast<std::ptrdiff_t>(start), data.end(), '\n');
        // Without a line feed the rest may be a record cut off midway, so it is not taken.
        if (end == data.end())
            break;
        const auto lineEnd = static_cast<std::size_t>(end - data.begin());
        if (lineEnd > start) {
            std::vector<Bytes> fields;
            auto fieldStart = data.begin() + static_cast<std::ptrdiff_t>(start);
            while (true) {
                const auto tab = std::find(fieldStart, end, '\t');
                fields.emplace_back(fieldStart, tab);
                if (tab == end)
                    break;
                fieldStart = tab + 1;
            }
            records.push_back(std::move(fields));
        }
        start = lineEnd + 1;
    }
    return records;
}

std::optional<std::map<std::string, std::string>>
RemoteConnectReport::capturedEnvironment(const std::optional<Bytes> &data,
                                         const std::optional<std::string> &status,
                                         std::string_view opening, std::string_view closing) {
    // "0" is the status of a capture that succeeded, and "-" is what readEnvironment passes for
    // the sshd capture, which has no status record.
    if (!data || !status || (*status != "0" && *status != "-"))
        return std::nullopt;
    const std::string openingLine = std::string(opening) + "\n";
    const std::string closingLine = std::string(closing) + "\n";
    // Whatever was printed before the opening line is skipped. The closing line is searched for
    // only after it, so the entries always lie between the two.
    const auto open = find(*data, openingLine, 0);
    if (open == std::string::npos)
        return std::nullopt;
    const auto begin = open + openingLine.size();
    const auto close = find(*data, closingLine, begin);
    if (close == std::string::npos)
        return std::nullopt;
    std::map<std::string, std::string> environment;
    std::size_t start = begin;
    while (start < close) {
        // The length is given because a view made from the literal alone would end at the NUL and
        // be empty. When no NUL comes before the closing mark, the entry ends at the mark. Values
        // may contain line feeds, since only NUL separates entries.
        auto end = find(*data, std::string_view("\0", 1), start);
        if (end == std::string::npos || end > close)
            end = close;
        if (end > start) {
            const std::string entry =
                unicode::repairUtf8(std::string(data->begin() + static_cast<std::ptrdiff_t>(start),
                                                data->begin() + static_cast<std::ptrdiff_t>(end)));
            // Splitting at the first equals sign gives B the value "x=y" for "B=x=y". Entries
            // without a sign or with nothing before it are dropped, and a repeated name keeps its
            // last value.
            const auto equals = entry.find('=');
            if (equals != std::string::npos && equals > 0)
                environment[entry.substr(0, equals)] = entry.substr(equals + 1);
        }
        start = end + 1;
    }
    // An empty capture counts as a failed one, so that readEnvironment goes on to its next source.
    if (environment.empty())
        return std::nullopt;
    return environment;
}

namespace {

using Report = RemoteConnectReport;

// Unlike textOf, this hands back the bytes unrepaired and keeps an empty value apart from a
// missing key. The environment captures need that for their NUL separators, and the codex answer
// for its exact output.
std::optional<Bytes> firstValue(const Table &table, const std::string &key) {
    const auto found = table.find(key);
    if (found == table.end() || found->second.empty())
        return std::nullopt;
    return found->second.front();
}

// The computer's system, its tools and the folders the connection prepares.
void readSystem(const Table &table, Report &report) {
    const auto os = textOf(table, "os");
    // An absent optional equals none of these words, so a missing "os" record ends as unsupported
    // with an empty name.
    if (os == "linux")
        report.system = {Report::System::Kind::linux, {}};
    else if (os == "darwin")
        report.system = {Report::System::Kind::darwin, {}};
    else
        report.system = {Report::System::Kind::unsupported, os.value_or("")};
    if (auto identity = textOf(table, "identity"))
        report.identity = RemoteIdentity::fromText(*identity);
    report.systemName = textOf(table, "os-name");
    report.userland = rawOr(textOf(table, "userland"), Report::Userland::unknown);
    report.pidNamespace = textOf(table, "pid-namespace");
    report.bootTime = numberOf(table, "boot-time");
    report.clockTicks = numberOf(table, "clock-ticks");
    report.now = numberOf(table, "now");
    report.home = textOf(table, "home");
    report.shell = textOf(table, "shell");
    report.user = textOf(table, "user");
    report.awk = rawOr(textOf(table, "awk"), Report::AwkKind::unknown);
    report.awkPath = textOf(table, "awk-path");
    report.awkVersion = textOf(table, "awk-version");
    report.stat = rawOr(textOf(table, "stat"), Report::StatDialect::unknown);
    report.wrapperTools = {absolutePathOf(table, "tool-env"), absolutePathOf(table, "tool-sed"),
                           absolutePathOf(table, "tool-rm")};
    // The presence of the key decides, not its value. A machine that reported an empty digest
    // still gets its file tools, with the digest absent, and can be used for reading.
    if (table.count("file-digest"))
        report.fileTools = fileToolsOf(table);
    report.maxSessions = numberOf(table, "max-sessions");
    report.killUserProcesses = flagOf(table, "logind-kill-user-processes");
    report.linger = flagOf(table, "logind-linger");
    // A missing record or another word leaves the field unset, which differs from notAsked.
    const auto systemdRun = textOf(table, "systemd-run");
    if (systemdRun == "yes")
        report.systemdRun = Report::SystemdRun::works;
    else if (systemdRun == "no")
        report.systemdRun = Report::SystemdRun::fails;
    else if (systemdRun == "skipped")
        report.systemdRun = Report::SystemdRun::notAsked;
    report.runtimeFolder = absolutePathOf(table, "runtime");
    const auto runtimeState = textOf(table, "runtime-state");
    // Ready implies that runtimeFolder is set, and RemoteFileDialect builds on that. An "ok" whose
    // folder is missing or not absolute falls through to failed.
    if (runtimeState == "ok" && report.runtimeFolder)
        report.runtimeState = {Report::RuntimeState::Kind::ready, {}};
    else if (runtimeState == "look-only")
        report.runtimeState = {Report::RuntimeState::Kind::lookedOnly, {}};
    else
        report.runtimeState = {Report::RuntimeState::Kind::failed,
                               runtimeState.value_or("missing")};
    report.stagingFilesRemoved = numberOf(table, "file-staging-removed");
}

// The environment a hosted session starts with: the interactive login shell's, else the login
// shell's, else the little that sshd itself gave.
void readEnvironment(const Table &table, Report &report, std::string_view opening,
                     std::string_view closing) {
    // Each later source is tried only when the one before gave no entries. Both login captures
    // pass through the filter, whereas the sshd one is cut to a fixed list of names instead.
    if (auto environment = Report::capturedEnvironment(
            firstValue(table, "env-ilc"), textOf(table, "env-ilc-status"), opening, closing)) {
        report.environment =
            RemoteEnvironmentFilter::keepingWhatOutlivesTheConnection(std::move(*environment));
        report.environmentSource = Report::EnvironmentSource::interactiveLogin;
    } else if (auto login = Report::capturedEnvironment(
                   firstValue(table, "env-lc"), textOf(table, "env-lc-status"), opening, closing)) {
        report.environment =
            RemoteEnvironmentFilter::keepingWhatOutlivesTheConnection(std::move(*login));
        report.environmentSource = Report::EnvironmentSource::login;
    } else if (auto given = Report::capturedEnvironment(firstValue(table, "env-sshd"),
                                                        std::string("-"), opening, closing)) {
        // Without them a hosted session would start with no home at all.
        for (const char *name : {"HOME", "USER", "LOGNAME", "SHELL", "PATH"})
            if (const auto found = given->find(name); found != given->end())
                report.environment[name] = found->second;
        // If sshd gave none of the listed names, the source stays none and the environment stays
        // empty.
        if (!report.environment.empty())
            report.environmentSource = Report::EnvironmentSource::sshd;
    }
}

// The gathered session records are used only when the state is "ok". One that fromFields cannot
// read is left out without failing the rest, so the list may be shorter than the records sent.
void readHosted(const Table &table, const std::vector<std::vector<Bytes>> &hostedRecords,
                Report &report) {
    const auto hostedState = textOf(table, "hosted-state");
    if (hostedState == "ok") {
        report.hostedState = {Report::HostedState::Kind::listed, {}};
        for (const auto &fields : hostedRecords)
            if (auto session = RemoteHostedSession::fromFields(fields))
                report.hosted.push_back(std::move(*session));
    } else if (hostedState == "no-server") {
        report.hostedState = {Report::HostedState::Kind::noServer, {}};
    } else if (hostedState == "no-tmux") {
        report.hostedState = {Report::HostedState::Kind::noTmux, {}};
    } else if (hostedState == "skipped") {
        report.hostedState = {Report::HostedState::Kind::failed, "not asked"};
    } else {
        report.hostedState = {Report::HostedState::Kind::failed,
                              textOf(table, "hosted-error").value_or("tmux did not say")};
    }
}

std::optional<Report::CodexAppServerAnswer> codexAppServerOf(const Table &table) {
    // A present but empty output still makes an answer; only a missing key means that there is
    // none.
    if (auto output = firstValue(table, "codex-app-server")) {
        Report::CodexAppServerAnswer answer;
        answer.output = *output;
        if (auto status = textOf(table, "codex-app-server-status")) {
            const auto parsed = parseInteger(*status);
            // The range is checked before narrowing, as the cast could otherwise turn a large
            // number into a different status. 2147483648 is one too many and leaves the status
            // absent.
            if (parsed && *parsed >= INT32_MIN && *parsed <= INT32_MAX)
                answer.status = static_cast<std::int32_t>(*parsed);
        }
        return answer;
    }
    return std::nullopt;
}

} // namespace

RemoteConnectReport RemoteConnectReport::parse(const Bytes &output, std::string_view startMark,
                                               std::string_view environmentOpening,
                                               std::string_view environmentClosing) {
    const auto answer = RemoteScript::output(output, startMark);
    if (!answer)
        throw ParseError(ParseError::Kind::noStartMark);
    const auto lines = records(*answer);
    // The "end" record shows that the script ran through, so a connection that broke off midway
    // does not pass as a report with many absent facts. The emptiness test has to precede back().
    if (lines.empty() || lines.back().front() != Bytes{'e', 'n', 'd'})
        throw ParseError(ParseError::Kind::incomplete);

    Table table;
    std::vector<std::vector<Bytes>> hostedRecords;
    RemoteConnectReport report;
    for (const auto &line : lines) {
        // The key is taken as sent; only the fields after it go through decodedField.
        const std::string key = unicode::repairUtf8(bytes::toText(line.front()));
        std::vector<Bytes> values;
        for (std::size_t index = 1; index < line.size(); ++index)
            values.push_back(decodedField(line[index]));
        // These records may come several times, and the table would keep just the last of them.
        if (key == "hosted") {
            hostedRecords.push_back(std::move(values));
        } else if (key == "file-staging-kept") {
            // A name that is not valid UTF-8 is left out rather than repaired, because the
            // repaired text would name a different file.
            if (!values.empty() && unicode::isValidUtf8(bytes::toText(values.front())))
                report.stagingFilesKept.push_back(bytes::toText(values.front()));
        } else {
            // A repeated key replaces the earlier record with all its values.
            table[key] = std::move(values);
        }
    }

    // Reading starts once the table is full, because the read functions combine several keys, such
    // as a state and its folder.
    readSystem(table, report);
    readEnvironment(table, report, environmentOpening, environmentClosing);
    // A tool without an absolute path gets no entry, so looking it up finds nothing rather than an
    // empty path.
    for (const char *name : {"tmux", "claude", "codex", "git"})
        if (auto path = absolutePathOf(table, std::string("path-") + name))
            report.toolPaths[name] = *path;
    report.hasTmux256colorTerminfo = flagOf(table, "terminfo-tmux-256color");
    report.tmuxVersion = textOf(table, "tmux-version");

    readHosted(table, hostedRecords, report);
    report.codexAppServer = codexAppServerOf(table);
    return report;
}

std::optional<RemoteTmuxVersion> RemoteConnectReport::tmuxRelease() const {
    return tmuxVersion ? RemoteTmuxVersion::fromPrinted(*tmuxVersion) : std::nullopt;
}

// A missing folder gives false, as does one for which RemoteQuoting returns a refusal.
bool RemoteConnectReport::isRuntimeFolderTerminalSafe() const {
    return runtimeFolder && !RemoteQuoting::terminalRefusal(*runtimeFolder);
}

std::optional<double> RemoteConnectReport::clockSkew(Date relativeTo) const {
    if (!now)
        return std::nullopt;
    // Positive when the machine's clock is ahead: 1000 there against 990.5 here gives 9.5.
    return static_cast<double>(*now) - date::secondsSince1970(relativeTo);
}

} // namespace corvane::core
