#include "CorvaneCore/Remote/Scripts/RemoteMachineFacts.h"

#include "CorvaneCore/Remote/Scripts/TextFields.h"
#include "model/MachineID.h"
#include "model/Unicode.h"
#include "model/WholeNumber.h"

#include <charconv>

namespace corvane::core {

namespace {

template <typename Integer> std::optional<Integer> parseSigned(std::string_view text) {
    return wholeInteger<Integer>(text, PlusSign::allowed);
}

bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool isHex(char c) {
    return isLowerHex(c) || (c >= 'A' && c <= 'F');
}

// The 8-4-4-4-12 hexadecimal form, in either case.
bool isUUID(std::string_view text) {
    if (text.size() != 36)
        return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        if (dash ? text[index] != '-' : !isHex(text[index]))
            return false;
    }
    return true;
}

std::optional<double> parseDouble(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<RemoteIdentity> RemoteIdentity::fromText(std::string_view text) {
    const auto pieces = splitFields(text, ':');
    if (pieces.size() != 4 || pieces[2] != "uid")
        return std::nullopt;
    const auto kind = fromRawValue<Kind>(pieces[0]);
    if (!kind)
        return std::nullopt;
    const auto uid = parseSigned<std::int64_t>(pieces[3]);
    if (pieces[3].empty() || !uid || *uid < 0)
        return std::nullopt;
    const std::string_view hardware = pieces[1];
    if (*kind == Kind::linux) {
        if (hardware.size() != 32)
            return std::nullopt;
        for (char c : hardware)
            if (!isLowerHex(c))
                return std::nullopt;
    } else if (!isUUID(hardware)) {
        return std::nullopt;
    }
    return RemoteIdentity{*kind, std::string(hardware), *uid};
}

std::string RemoteIdentity::description() const {
    return hardwarePart() + ":uid:" + std::to_string(uid);
}

std::string RemoteIdentity::machineIDHex() const {
    return MachineID::fromIdentity(description()).rawValue();
}

std::string RemoteIdentity::hardwarePart() const {
    return std::string(rawValue(kind)) + ":" + hardware;
}

std::optional<RemoteTmuxVersion> RemoteTmuxVersion::fromPrinted(std::string_view text) {
    std::vector<std::string_view> words;
    for (auto word : splitFields(text, ' '))
        if (!word.empty())
            words.push_back(word);
    if (words.size() != 2 || words[0] != "tmux")
        return std::nullopt;
    std::string_view number = words[1];
    if (number.rfind("next-", 0) == 0)
        number.remove_prefix(5);
    const auto dot = number.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::string_view first = number.substr(0, dot);
    std::string_view second = number.substr(dot + 1);
    if (first.empty() || second.empty())
        return std::nullopt;
    const auto major = parseSigned<std::int64_t>(first);
    if (!major)
        return std::nullopt;
    std::size_t digits = 0;
    while (digits < second.size() && second[digits] >= '0' && second[digits] <= '9')
        ++digits;
    if (digits == 0)
        return std::nullopt;
    const auto minor = parseSigned<std::int64_t>(second.substr(0, digits));
    if (!minor)
        return std::nullopt;
    return RemoteTmuxVersion{*major, *minor, std::string(second.substr(digits))};
}

RemoteTmuxVersion RemoteTmuxVersion::floor() {
    return {3, 2, "a"};
}

std::strong_ordering RemoteTmuxVersion::operator<=>(const RemoteTmuxVersion &other) const {
    if (auto order = major <=> other.major; order != 0)
        return order;
    if (auto order = minor <=> other.minor; order != 0)
        return order;
    // UTF-8 byte order is Unicode scalar order.
    const int compared = patch.compare(other.patch);
    return compared < 0   ? std::strong_ordering::less
           : compared > 0 ? std::strong_ordering::greater
                          : std::strong_ordering::equal;
}

const std::set<std::string> &RemoteFileTools::base64DecodeFlags() {
    static const std::set<std::string> flags{"-d", "-D", "--decode"};
    return flags;
}

namespace RemoteEnvironmentFilter {

const std::set<std::string> &connectionScoped() {
    static const std::set<std::string> names{
        "SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY", "TERM", "PWD", "OLDPWD", "SHLVL", "_"};
    return names;
}

std::map<std::string, std::string>
keepingWhatOutlivesTheConnection(std::map<std::string, std::string> environment) {
    std::erase_if(environment, [](const auto &entry) {
        return connectionScoped().count(entry.first) > 0 ||
               (entry.first == "SSH_AUTH_SOCK" && isForwardedAgent(entry.second));
    });
    return environment;
}

bool isForwardedAgent(std::string_view path) {
    if (path.rfind("/private", 0) == 0)
        path.remove_prefix(8);
    const auto pieces = splitFields(path, '/');
    return pieces.size() == 4 && pieces[0].empty() && pieces[1] == "tmp" &&
           pieces[2].rfind("ssh-", 0) == 0 && pieces[3].rfind("agent.", 0) == 0 &&
           pieces[3].size() > 6;
}

} // namespace RemoteEnvironmentFilter

std::optional<RemoteHostedSession>
RemoteHostedSession::fromFields(const std::vector<Bytes> &fields) {
    if (fields.size() != 2)
        return std::nullopt;
    const std::string line = unicode::repairUtf8(bytes::toText(fields[0]));
    const auto pieces = splitFields(line, '\t');
    if (pieces.size() != 6)
        return std::nullopt;
    const auto pid = parseSigned<std::int32_t>(pieces[1]);
    if (pieces[1].empty() || !pid)
        return std::nullopt;
    RemoteHostedSession session;
    session.session = std::string(pieces[0]);
    session.pid = *pid;
    session.isDead = pieces[2] == "1";
    session.deadStatus = parseSigned<std::int32_t>(pieces[3]);
    if (!pieces[4].empty())
        session.deadSignal = std::string(pieces[4]);
    if (const auto seconds = parseDouble(pieces[5]))
        session.createdAt = date::fromSecondsSince1970(*seconds);
    const std::string variables = unicode::repairUtf8(bytes::toText(fields[1]));
    for (auto entry : splitFields(variables, '\n')) {
        const auto equals = entry.find('=');
        if (entry.empty() || equals == std::string_view::npos)
            continue;
        session.metadata[std::string(entry.substr(0, equals))] =
            std::string(entry.substr(equals + 1));
    }
    return session;
}

} // namespace corvane::core
