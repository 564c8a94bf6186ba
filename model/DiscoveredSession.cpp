/*
 * Answers which folder a session belongs to, makes copies marked as having lost it, and hashes
 * sessions for unordered containers.
 */
#include "model/DiscoveredSession.h"

#include "model/Hashing.h"

namespace corvane {

std::optional<std::filesystem::path> DiscoveredSession::projectFolder() const {
    return projectDirectory ? projectDirectory : workingDirectory;
}

DiscoveredSession DiscoveredSession::withFolderMissing() const {
    DiscoveredSession copy = *this;
    if (copy.availability == SessionAvailability::ok) {
        copy.availability = SessionAvailability::folderMissing;
    }
    return copy;
}

} // namespace corvane

std::size_t std::hash<corvane::DiscoveredSession>::operator()(
    const corvane::DiscoveredSession &session) const noexcept {
    // Feeds the fields that the defaulted equality compares, so equal sessions hash alike; a field
    // that equality ignored would break that if it were added here.
    std::size_t seed = corvane::hashValues(
        session.key, session.provider, session.providerSessionID, session.workingDirectory,
        session.projectDirectory, session.transcriptPath, session.providerTitle, session.gitBranch);
    // The flag keeps an absent date apart from a present one whose count is 0.
    corvane::hashCombine(seed, session.createdAt ? 1 : 0);
    if (session.createdAt)
        corvane::hashCombine(seed, session.createdAt->time_since_epoch().count());
    corvane::hashCombine(seed, session.lastActivityAt.time_since_epoch().count());
    corvane::hashCombine(seed, session.origin);
    corvane::hashCombine(seed, session.availability);
    corvane::hashCombine(seed, session.conversationID);
    return seed;
}
