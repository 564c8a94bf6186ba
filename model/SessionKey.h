#pragma once

#include "model/ExecutionID.h"
#include "model/JsonFwd.h"
#include "model/MachineID.h"
#include "model/ProviderID.h"
#include "model/ProviderInstance.h"
#include "model/ProviderSessionID.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Where a machine suffix ("@" and a 12-character machine id) starts at the end of a key text,
// if it has one. Session keys, session rows and activity threads all find it by this rule.
std::optional<std::size_t> machineSuffixIndex(std::string_view text);

// The identity of one conversation in the index: "claude:<id>", "codex:<id>" or
// "launch:<uuid>", with "@<machine>" appended for a conversation on a remote computer.
class SessionKey {
public:
    static constexpr std::string_view launchPrefix = "launch";

    // Parses a key text; the key keeps the whole text given, suffix included.
    static std::optional<SessionKey> fromRawValue(std::string_view text);

    static SessionKey session(ProviderID provider, const ProviderSessionID &id);
    static SessionKey session(const ProviderInstance &instance, const ProviderSessionID &id);
    static SessionKey launch(const ExecutionID &execution,
                             const std::optional<MachineID> &machine = std::nullopt);

    const std::string &rawValue() const { return rawValue_; }
    const std::string &description() const { return rawValue_; }

    // The same key on the given machine (or on this computer when none is given).
    SessionKey qualified(const std::optional<MachineID> &machine) const;
    SessionKey unqualified() const;
    std::optional<MachineID> machine() const;
    std::string prefix() const;
    std::string identifier() const;
    std::optional<ProviderID> provider() const;
    std::optional<ProviderSessionID> providerSessionID() const;
    std::optional<ProviderInstance> instance() const;
    bool isProvisional() const { return !provider().has_value(); }

    bool operator==(const SessionKey &other) const {
        return unicode::canonicallyEqual(rawValue_, other.rawValue_);
    }

    Json toJson() const;
    static SessionKey fromJson(const Json &value);

private:
    explicit SessionKey(std::string rawValue) : rawValue_(std::move(rawValue)) {}
    std::string_view base() const;

    std::string rawValue_;
};

} // namespace corvane

template <> struct std::hash<corvane::SessionKey> {
    std::size_t operator()(const corvane::SessionKey &key) const noexcept {
        return corvane::unicode::canonicalHash(key.rawValue());
    }
};
