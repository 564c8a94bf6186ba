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
    : SessionSummary(
          std::move(key), provider, std::move(displayName), displayNameSource,
          std::make_shared<const Folders>(Folders{std::move(project), std::move(workingDirectory),
                                                  std::move(projectDirectory)}),
          std::move(gitBranch), std::move(firstQuery), std::move(lastQuery), createdAt,
          lastActivityAt, lastOpenedAt, origin, availability, isPinned, isArchived, std::move(tags),
          std::move(conversationID), segmentCount, std::move(earlierTitles),
          std::move(userProjects)) {}

SessionSummary::SessionSummary(
    SessionKey key, ProviderID provider, std::string displayName,
    DisplayNameSource displayNameSource, std::shared_ptr<const Folders> folders,
    std::optional<std::string> gitBranch, std::optional<std::string> firstQuery,
    std::optional<std::string> lastQuery, std::optional<Date> createdAt, Date lastActivityAt,
    std::optional<Date> lastOpenedAt, SessionOrigin origin, SessionAvailability availability,
    bool isPinned, bool isArchived, std::vector<std::string> tags,
    std::optional<std::string> conversationID, int segmentCount,
    std::vector<std::string> earlierTitles, std::vector<UserProjectID> userProjects)
    // Made in place in the shared block: a list makes tens of thousands of these.
    : fields_(std::make_shared<const Fields>(
          std::move(key), provider, std::move(displayName), displayNameSource, std::move(folders),
          std::move(gitBranch), std::move(firstQuery), std::move(lastQuery), createdAt,
          lastActivityAt, lastOpenedAt, origin, availability, isPinned, isArchived, std::move(tags),
          std::move(conversationID),
          // Every row stands for at least one segment, whatever a store or a count got wrong.
          std::max(segmentCount, 1), std::move(earlierTitles), std::move(userProjects))) {}

std::optional<ProjectKey> SessionSummary::startFolder() const {
    const auto &folder = projectDirectory() ? projectDirectory() : workingDirectory();
    if (!folder)
        return std::nullopt;
    return ProjectKey(machine(), *folder);
}

std::optional<std::filesystem::path> SessionSummary::resumeFolder(
    const std::function<bool(const std::filesystem::path &)> &isDirectory) const {
    if (!workingDirectory())
        return projectDirectory();
    if (isDirectory(*workingDirectory()))
        return workingDirectory();
    if (projectDirectory() && isDirectory(*projectDirectory()))
        return projectDirectory();
    return workingDirectory();
}

std::optional<std::string> SessionSummary::remoteControlEntry() const {
    if (fields_->provider != ProviderID::claudeCode)
        return std::nullopt;
    return fields_->conversationID;
}

ActivityThread SessionSummary::activityThread() const {
    if (fields_->conversationID)
        return ActivityThread::conversation(machine(), *fields_->conversationID);
    return ActivityThread::session(fields_->key);
}

SessionSummary SessionSummary::renamed(std::string displayName) const {
    return with(std::move(displayName), std::nullopt, std::nullopt);
}

SessionSummary SessionSummary::with(std::optional<std::string> displayName,
                                    std::optional<bool> isPinned,
                                    std::optional<std::vector<UserProjectID>> userProjects) const {
    auto fields = std::make_shared<Fields>(*fields_);
    if (displayName)
        fields->displayName = std::move(*displayName);
    if (isPinned)
        fields->isPinned = *isPinned;
    if (userProjects)
        fields->userProjects = std::move(*userProjects);
    SessionSummary copy = *this;
    copy.fields_ = std::move(fields);
    return copy;
}

bool SessionSummary::operator==(const SessionSummary &other) const {
    if (fields_ == other.fields_)
        return true;
    const Fields &a = *fields_;
    const Fields &b = *other.fields_;
    return a.key == b.key && a.provider == b.provider && sameText(a.displayName, b.displayName) &&
           a.displayNameSource == b.displayNameSource &&
           (a.folders == b.folders || *a.folders == *b.folders) &&
           sameText(a.gitBranch, b.gitBranch) && sameText(a.firstQuery, b.firstQuery) &&
           sameText(a.lastQuery, b.lastQuery) && a.createdAt == b.createdAt &&
           a.lastActivityAt == b.lastActivityAt && a.lastOpenedAt == b.lastOpenedAt &&
           a.origin == b.origin && a.availability == b.availability && a.isPinned == b.isPinned &&
           a.isArchived == b.isArchived && sameText(a.tags, b.tags) &&
           sameText(a.conversationID, b.conversationID) && a.segmentCount == b.segmentCount &&
           sameText(a.earlierTitles, b.earlierTitles) && a.userProjects == b.userProjects;
}

} // namespace corvane

std::size_t
std::hash<corvane::SessionSummary>::operator()(const corvane::SessionSummary &s) const noexcept {
    using namespace corvane;
    std::size_t seed = 0;
    hashCombine(seed, s.fields_->key);
    hashCombine(seed, s.fields_->provider);
    hashText(seed, s.fields_->displayName);
    hashCombine(seed, s.fields_->displayNameSource);
    hashCombine(seed, s.project());
    hashPath(seed, s.workingDirectory());
    hashPath(seed, s.projectDirectory());
    hashText(seed, s.fields_->gitBranch);
    hashText(seed, s.fields_->firstQuery);
    hashText(seed, s.fields_->lastQuery);
    hashDate(seed, s.fields_->createdAt);
    hashDate(seed, s.fields_->lastActivityAt);
    hashDate(seed, s.fields_->lastOpenedAt);
    hashCombine(seed, s.fields_->origin);
    hashCombine(seed, s.fields_->availability);
    hashCombine(seed, s.fields_->isPinned);
    hashCombine(seed, s.fields_->isArchived);
    hashText(seed, s.fields_->tags);
    hashText(seed, s.fields_->conversationID);
    hashCombine(seed, s.fields_->segmentCount);
    hashText(seed, s.fields_->earlierTitles);
    hashCombine(seed, s.fields_->userProjects.size());
    for (const auto &project : s.fields_->userProjects)
        hashCombine(seed, project);
    return seed;
}
