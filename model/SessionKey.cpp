/*
 * Builds session key texts, parses them and takes them apart again. A key stores its whole text
 * and nothing derived from it: its parts are cut out anew on request, by dropping a machine suffix
 * that machineSuffixIndex finds and splitting at the first colon. Text from outside enters through
 * fromRawValue, which can refuse it, while the session and launch builders join their parts
 * without that check.
 */
#include "model/SessionKey.h"

#include "model/Json.h"
#include "model/Unicode.h"

#include <algorithm>

namespace corvane {

namespace {

constexpr std::size_t suffixLength = 1 + MachineID::length;

bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

std::optional<std::size_t> machineSuffixIndex(std::string_view text) {
    // At least one byte must stand before the suffix, which also keeps the read of text[at - 1]
    // below in range.
    if (text.size() < suffixLength + 1)
        return std::nullopt;
    // For "claude:abc@0123456789ab" the size is 23 and the suffix takes 13, so the "@" is looked
    // for at 10.
    std::size_t at = text.size() - suffixLength;
    if (text[at] != '@')
        return std::nullopt;
    std::string_view machine = text.substr(at + 1);
    if (!std::all_of(machine.begin(), machine.end(), isLowerHex))
        return std::nullopt;
    // The "@" must be a character of its own, not joined to what stands before it. Only a
    // non-ASCII character (a prepended mark) can join it, so the common keys skip segmentation.
    if (static_cast<unsigned char>(text[at - 1]) < 0x80)
        return at;
    // Ill-formed bytes before it are segmented in their repaired form, which keeps the suffix's
    // distance from the end.
    std::string repaired;
    // The repaired text is declared outside the branch because this view may point into it until
    // the search below is done.
    std::string_view valid = text;
    if (!unicode::isValidUtf8(text)) {
        repaired = unicode::repairUtf8(text);
        valid = repaired;
    }
    std::vector<std::size_t> starts = unicode::graphemeBoundaries(valid);
    // The place is counted from the end because repair can change the length in front of it; the
    // index returned still refers to the original text.
    if (!std::binary_search(starts.begin(), starts.end(), valid.size() - suffixLength)) {
        return std::nullopt;
    }
    return at;
}

// The view points into rawValue_, so it must not outlive the key.
std::string_view SessionKey::base() const {
    std::string_view text = rawValue_;
    if (auto at = machineSuffixIndex(text))
        return text.substr(0, *at);
    return text;
}

std::optional<SessionKey> SessionKey::fromRawValue(std::string_view text) {
    std::string_view base = text;
    if (auto at = machineSuffixIndex(text))
        base = text.substr(0, *at);
    // The first colon divides, so "codex:a:b" has the identifier "a:b", while "codex:" is refused
    // for its empty identifier.
    std::size_t colon = base.find(':');
    if (colon == std::string_view::npos || colon + 1 == base.size())
        return std::nullopt;
    std::string_view prefix = base.substr(0, colon);
    if (!corvane::fromRawValue<ProviderID>(prefix) && prefix != launchPrefix)
        return std::nullopt;
    return SessionKey(std::string(text));
}

SessionKey SessionKey::session(ProviderID provider, const ProviderSessionID &id) {
    return SessionKey(std::string(corvane::rawValue(provider)) + ":" + id.rawValue);
}

SessionKey SessionKey::session(const ProviderInstance &instance, const ProviderSessionID &id) {
    return session(instance.provider, id).qualified(instance.machine);
}

SessionKey SessionKey::launch(const ExecutionID &execution,
                              const std::optional<MachineID> &machine) {
    return SessionKey(std::string(launchPrefix) + ":" + execution.rawValue.lowercaseText())
        .qualified(machine);
}

SessionKey SessionKey::qualified(const std::optional<MachineID> &machine) const {
    // Starting from base() replaces a suffix already there instead of adding a second; with no
    // machine given, the suffix is just dropped.
    std::string text(base());
    if (machine)
        text += "@" + machine->rawValue();
    return SessionKey(std::move(text));
}

SessionKey SessionKey::unqualified() const {
    return qualified(std::nullopt);
}

std::optional<MachineID> SessionKey::machine() const {
    if (auto at = machineSuffixIndex(rawValue_)) {
        return MachineID::fromRawValue(std::string_view(rawValue_).substr(*at + 1));
    }
    return std::nullopt;
}

std::string SessionKey::prefix() const {
    std::string_view text = base();
    return std::string(text.substr(0, text.find(':')));
}

std::string SessionKey::identifier() const {
    std::string_view text = base();
    std::size_t colon = text.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(text.substr(colon + 1));
}

std::optional<ProviderID> SessionKey::provider() const {
    return corvane::fromRawValue<ProviderID>(prefix());
}

std::optional<ProviderSessionID> SessionKey::providerSessionID() const {
    // A key whose prefix names no provider gives nothing, so its identifier is not passed off as a
    // provider's session id.
    if (!provider())
        return std::nullopt;
    return ProviderSessionID(identifier());
}

std::optional<ProviderInstance> SessionKey::instance() const {
    auto kind = provider();
    if (!kind)
        return std::nullopt;
    return ProviderInstance{machine(), *kind};
}

Json SessionKey::toJson() const {
    return rawValue_;
}

SessionKey SessionKey::fromJson(const Json &value) {
    std::string text = json::string(value);
    if (auto key = fromRawValue(text))
        return *key;
    throw DecodingError::corrupted("Cannot initialize SessionKey from invalid String value " +
                                   text);
}

} // namespace corvane
