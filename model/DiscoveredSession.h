#pragma once

#include "model/Date.h"
#include "model/ProviderID.h"
#include "model/ProviderSessionID.h"
#include "model/SessionKey.h"
#include "model/SessionOrigin.h"

#include <filesystem>
#include <optional>
#include <string>

namespace corvane {

// One session as a provider found it in the agent's files.
struct DiscoveredSession {
    SessionKey key;
    ProviderID provider;
    ProviderSessionID providerSessionID;
    // Where the session's agent last was.
    std::optional<std::filesystem::path> workingDirectory;
    // Where the session belongs, when the provider has evidence of it.
    std::optional<std::filesystem::path> projectDirectory;
    std::optional<std::filesystem::path> transcriptPath;
    std::optional<std::string> providerTitle;
    std::optional<std::string> gitBranch;
    std::optional<Date> createdAt;
    Date lastActivityAt;
    SessionOrigin origin;
    SessionAvailability availability;
    // Sessions that share it are one conversation split across several files.
    std::optional<std::string> conversationID;

    const SessionKey &id() const { return key; }

    // The folder the session belongs to: where the provider says, else where it last ran.
    std::optional<std::filesystem::path> projectFolder() const;

    // The same session marked as having lost its folder. A transcript that is gone says more,
    // so a session that is not `ok` stays as it is.
    DiscoveredSession withFolderMissing() const;

    bool operator==(const DiscoveredSession &) const = default;
};

} // namespace corvane

template <> struct std::hash<corvane::DiscoveredSession> {
    std::size_t operator()(const corvane::DiscoveredSession &session) const noexcept;
};
