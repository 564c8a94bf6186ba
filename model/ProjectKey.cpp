/*
 * Turns folder paths and key texts into keys, and compares, orders and hashes keys by their text.
 * The public constructor canonicalises its path, while parsing keeps the path verbatim, so two
 * spellings of one folder become equal keys only after going through the constructor or
 * canonicalKeyText. Equality, order and hash all read the text through withRawValue and treat
 * canonically equivalent Unicode as the same.
 */
#include "model/ProjectKey.h"
#include "model/Json.h"

#include <algorithm>
#include <array>
#include <vector>

namespace corvane {

namespace {

// Splits at "/", dropping empty pieces and "." and letting ".." remove the piece before it
// (at the root it has nothing to remove), then joins the rest under "/".
std::string lexicallyStandardised(std::string_view text) {
    // The pieces are views into `text`, copied only in the final join. "/a//b/../c/" keeps a, then
    // b, drops b at "..", keeps c, and gives "/a/c"; an empty text or "/.." gives "/".
    std::vector<std::string_view> kept;
    std::size_t start = 0;
    // With "<=" a text ending in "/" gets one more round with an empty piece, which is dropped.
    // The loop still ends, because `start` becomes size + 1 after the last piece.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view piece = text.substr(start, end - start);
        if (piece == "..") {
            if (!kept.empty())
                kept.pop_back();
        } else if (!piece.empty() && piece != ".") {
            kept.push_back(piece);
        }
        start = end + 1;
    }
    if (kept.empty())
        return "/";
    std::string result;
    for (std::string_view piece : kept) {
        result += '/';
        result += piece;
    }
    return result;
}

} // namespace

// The path is computed from the member machine_, not the parameter, which has been moved from by
// then. This relies on machine_ being declared before path_ in the class.
ProjectKey::ProjectKey(std::optional<MachineID> machine, const std::filesystem::path &url)
    : machine_(std::move(machine)), path_(canonicalFor(machine_, url)) {}

ProjectKey ProjectKey::withCanonicalPath(std::optional<MachineID> machine, std::string path) {
    // The extra 0 selects the private constructor, which stores the path without canonicalising
    // it.
    return ProjectKey(std::move(machine), std::move(path), 0);
}

ProjectKey ProjectKey::local(const std::filesystem::path &url) {
    return ProjectKey(std::nullopt, url);
}

std::optional<ProjectKey> ProjectKey::fromRawValue(std::string_view text) {
    if (text.starts_with('/'))
        return withCanonicalPath(std::nullopt, std::string(text));
    // The first colon ends the machine id, so the path may hold further colons.
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    auto machine = MachineID::fromRawValue(text.substr(0, colon));
    if (!machine)
        return std::nullopt;
    std::string_view path = text.substr(colon + 1);
    if (!path.starts_with('/'))
        return std::nullopt;
    return withCanonicalPath(std::move(machine), std::string(path));
}

std::string ProjectKey::rawValue() const {
    if (!machine_)
        return path_;
    return machine_->rawValue() + ":" + path_;
}

// The view given to `use` is valid only during the call: it points at path_, the stack buffer or a
// temporary string. `use` must not return or keep it.
template <class Use> decltype(auto) ProjectKey::withRawValue(Use &&use) const {
    if (!machine_)
        return use(std::string_view(path_));
    const std::string &machine = machine_->rawValue();
    std::array<char, 256> buffer;
    // The 1 is for the colon. A 12-byte machine id leaves room for a path of up to 243 bytes; a
    // longer one is spelled out in a temporary string that lives until `use` returns.
    if (machine.size() + 1 + path_.size() > buffer.size())
        return use(std::string_view(rawValue()));
    char *end = std::copy(machine.begin(), machine.end(), buffer.data());
    *end++ = ':';
    end = std::copy(path_.begin(), path_.end(), end);
    return use(std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data())));
}

bool ProjectKey::operator==(const ProjectKey &other) const {
    return withRawValue([&](std::string_view mine) {
        return other.withRawValue(
            [&](std::string_view theirs) { return unicode::canonicallyEqual(mine, theirs); });
    });
}

std::weak_ordering ProjectKey::operator<=>(const ProjectKey &other) const {
    return withRawValue([&](std::string_view mine) {
        return other.withRawValue(
            [&](std::string_view theirs) { return unicode::canonicalCompare(mine, theirs) <=> 0; });
    });
}

std::size_t ProjectKey::hash() const {
    return withRawValue([](std::string_view text) { return unicode::canonicalHash(text); });
}

std::filesystem::path ProjectKey::url() const {
    // Only the root, or a path stored verbatim with its ending "/", already has the mark.
    if (path_.ends_with('/'))
        return path_;
    return path_ + "/";
}

std::string ProjectKey::canonical(const std::filesystem::path &url) {
    // Lexical on purpose: the same text must come out here and in the database function,
    // whether or not the folder exists on this computer right now.
    return lexicallyStandardised(url.native());
}

std::string ProjectKey::canonicalOnAnotherMachine(const std::filesystem::path &url) {
    return lexicallyStandardised(url.native());
}

std::string ProjectKey::canonicalFor(const std::optional<MachineID> &machine,
                                     const std::filesystem::path &url) {
    return machine ? canonicalOnAnotherMachine(url) : canonical(url);
}

std::optional<std::string> ProjectKey::canonicalKeyText(std::string_view text) {
    auto key = fromRawValue(text);
    if (!key)
        return std::nullopt;
    // Goes back through the public constructor, which canonicalises: "/a/../b/" parses verbatim
    // and comes out as "/b". The "/" that url() appends is dropped again there.
    return ProjectKey(key->machine_, key->url()).rawValue();
}

std::optional<std::string> ProjectKey::canonicalKeyTextOfBlob(std::string_view bytes) {
    if (!unicode::isValidUtf8(bytes))
        return std::nullopt;
    return canonicalKeyText(bytes);
}

ProjectKey ProjectKey::fromJson(const Json &value) {
    std::string text = json::string(value);
    if (auto key = fromRawValue(text))
        return *key;
    throw DecodingError::corrupted("Cannot initialize ProjectKey from invalid String value " +
                                   text);
}

Json ProjectKey::toJson() const {
    return rawValue();
}

} // namespace corvane
