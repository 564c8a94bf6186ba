#include "model/SessionSummary.h"

#include "model/CanonicalText.h"
#include "model/DateHashing.h"
#include "model/Hashing.h"
#include "model/Unicode.h"

#include <algorithm>

namespace corvane {

namespace {

using canonicalText::hashText;
using canonicalText::sameText;

void hashPath(std::size_t &seed, const std::optional<std::filesystem::path> &path) {
    hashCombine(seed, path.has_value() ? 1 : 0);
    if (path)
        hashCombine(seed, std::filesystem::hash_value(*path));
}

} // namespace

SessionSummary::SessionSummary(
    SessionKey key, ProviderID provider, std::string displayName,
    DisplayNameSource displayNameSource, std::optional<ProjectRef> project,
    std::optional<std::filesystem::path> workingDirectory,
    std::optional<std::filesystem::path> projectDirectory, std::optional<std::string> gitBranch,
    std::optional<std::string> firstQuery, std::optional<std::string> lastQuery,
    std::optional<Date> createdAt, Date lastActivityAt, std::optional<Date> lastOpenedAt,
    SessionOrigin origin, SessionAvailability availability, bool isPinned, bool isArchived,
    std::vector<std::string> tags, std::optional<std::string> conversationID, int segmentCount,
    std::vector<std::string> earlierTitles, std::vector<UserProjectID> userProjects)
    : key_(std::move(key)), provider_(provider), displayName_(std::move(displayName)),
      displayNameSource_(displayNameSource), project_(std::move(project)),
      workingDirectory_(std::move(workingDirectory)),
      projectDirectory_(std::move(projectDirectory)), gitBranch_(std::move(gitBranch)),
      firstQuery_(std::move(firstQuery)), lastQuery_(std::move(lastQuery)), createdAt_(createdAt),
      lastActivityAt_(lastActivityAt), lastOpenedAt_(lastOpenedAt), origin_(origin),
      availability_(availability), isPinned_(isPinned), isArchived_(isArchived),
      tags_(std::move(tags)), conversationID_(std::move(conversationID)),
      // Every row stands for at least one segment, whatever a store or a count got wrong.
      segmentCount_(std::max(segmentCount, 1)), earlierTitles_(std::move(earlierTitles)),
      userProjects_(std::move(userProjects)) {}

std::optional<ProjectKey> SessionSummary::startFolder() const {
    const auto &folder = projectDirectory_ ? projectDirectory_ : workingDirectory_;
    if (!folder)
        return std::nullopt;
    return ProjectKey(machine(), *folder);
}

std::optional<std::filesystem::path> SessionSummary::resumeFolder(
    const std::function<bool(const std::filesystem::path &)> &isDirectory) const {
    if (!workingDirectory_)
        return projectDirectory_;
    if (isDirectory(*workingDirectory_))
        return workingDirectory_;
    if (projectDirectory_ && isDirectory(*projectDirectory_))
        return projectDirectory_;
    return workingDirectory_;
}

std::optional<std::string> SessionSummary::remoteControlEntry() const {
    if (provider_ != ProviderID::claudeCode)
        return std::nullopt;
    return conversationID_;
}

ActivityThread SessionSummary::activityThread() const {
    if (conversationID_)
        return ActivityThread::conversation(machine(), *conversationID_);
    return ActivityThread::session(key_);
}

SessionSummary SessionSummary::renamed(std::string displayName) const {
    return with(std::move(displayName), std::nullopt, std::nullopt);
}

SessionSummary SessionSummary::with(std::optional<std::string> displayName,
                                    std::optional<bool> isPinned,
                                    std::optional<std::vector<UserProjectID>> userProjects) const {
    SessionSummary copy = *this;
    if (displayName)
        copy.displayName_ = std::move(*displayName);
    if (isPinned)
        copy.isPinned_ = *isPinned;
    if (userProjects)
        copy.userProjects_ = std::move(*userProjects);
    return copy;
}

bool SessionSummary::operator==(const SessionSummary &other) const {
    return key_ == other.key_ && provider_ == other.provider_ &&
           sameText(displayName_, other.displayName_) &&
           displayNameSource_ == other.displayNameSource_ && project_ == other.project_ &&
           workingDirectory_ == other.workingDirectory_ &&
           projectDirectory_ == other.projectDirectory_ && sameText(gitBranch_, other.gitBranch_) &&
           sameText(firstQuery_, other.firstQuery_) && sameText(lastQuery_, other.lastQuery_) &&
           createdAt_ == other.createdAt_ && lastActivityAt_ == other.lastActivityAt_ &&
           lastOpenedAt_ == other.lastOpenedAt_ && origin_ == other.origin_ &&
           availability_ == other.availability_ && isPinned_ == other.isPinned_ &&
           isArchived_ == other.isArchived_ && sameText(tags_, other.tags_) &&
           sameText(conversationID_, other.conversationID_) &&
           segmentCount_ == other.segmentCount_ && sameText(earlierTitles_, other.earlierTitles_) &&
           userProjects_ == other.userProjects_;
}

} // namespace corvane

std::size_t
std::hash<corvane::SessionSummary>::operator()(const corvane::SessionSummary &s) const noexcept {
    using namespace corvane;
    std::size_t seed = 0;
    hashCombine(seed, s.key_);
    hashCombine(seed, s.provider_);
    hashText(seed, s.displayName_);
    hashCombine(seed, s.displayNameSource_);
    hashCombine(seed, s.project_);
    hashPath(seed, s.workingDirectory_);
    hashPath(seed, s.projectDirectory_);
    hashText(seed, s.gitBranch_);
    hashText(seed, s.firstQuery_);
    hashText(seed, s.lastQuery_);
    hashDate(seed, s.createdAt_);
    hashDate(seed, s.lastActivityAt_);
    hashDate(seed, s.lastOpenedAt_);
    hashCombine(seed, s.origin_);
    hashCombine(seed, s.availability_);
    hashCombine(seed, s.isPinned_);
    hashCombine(seed, s.isArchived_);
    hashText(seed, s.tags_);
    hashText(seed, s.conversationID_);
    hashCombine(seed, s.segmentCount_);
    hashText(seed, s.earlierTitles_);
    hashCombine(seed, s.userProjects_.size());
    for (const auto &project : s.userProjects_)
        hashCombine(seed, project);
    return seed;
}
