/*
 * Builds the shared block of values behind a session row and works out what the row can tell about
 * itself. Both constructors end in `makeFields`, which copies the two prompts behind the fields in
 * one allocation. The block is constant from then on, so a changed row gets a new block and rows
 * sharing the old one notice nothing. Equality and the hash at the end cover the same fields and
 * have to change together, because rows that compare equal must hash alike.
 */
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

// The presence mark goes in first, so an absent path and a present but empty one feed different
// values to the hash.
void hashPath(std::size_t &seed, const std::optional<std::filesystem::path> &path) {
    hashCombine(seed, path.has_value() ? 1 : 0);
    if (path)
        hashCombine(seed, std::filesystem::hash_value(*path));
}

// Two absent texts are the same; an absent text and a present empty one are not.
bool sameView(const std::optional<std::string_view> &a, const std::optional<std::string_view> &b) {
    if (a.has_value() != b.has_value())
        return false;
    // Presence is known to be equal here, so testing `a` alone is enough before both are read.
    return !a || unicode::canonicallyEqual(*a, *b);
}

// Goes with `sameView`: the hash has to be the canonical one, because an accented letter written
// as one code point or as letter plus accent compares equal although the bytes differ.
void hashView(std::size_t &seed, const std::optional<std::string_view> &text) {
    hashCombine(seed, text.has_value() ? 1 : 0);
    if (text)
        hashCombine(seed, unicode::canonicalHash(*text));
}

// Allocates the block of a shared pointer with room for `extra` bytes after it, and tells
// where they start through `tail` (read once, right after the block is made).
template <typename T> struct TrailingAllocator {
    using value_type = T;

    // `tailAt` points at a variable of the caller, which must still exist when `allocate` runs.
    TrailingAllocator(std::size_t extraBytes, char **tailAt) : extra(extraBytes), tail(tailAt) {}
    // `std::allocate_shared` converts the allocator to one for its own block type. This
    // constructor carries the extra size and the tail pointer over to the allocator that really
    // allocates.
    template <typename U>
    TrailingAllocator(const TrailingAllocator<U> &other) : extra(other.extra), tail(other.tail) {}

    T *allocate(std::size_t count) {
        // `T` is by now the library's type holding the reference counts and the fields together,
        // so the extra bytes start after both. They hold plain characters and need no alignment.
        auto *start = static_cast<char *>(::operator new(count * sizeof(T) + extra));
        *tail = start + count * sizeof(T);
        return reinterpret_cast<T *>(start);
    }
    // The size must be the one used in `allocate`, which is why the allocator keeps `extra`. The
    // variable behind `tail` is gone by the time a block is freed, so it must not be touched here.
    void deallocate(T *block, std::size_t count) noexcept {
        ::operator delete(static_cast<void *>(block), count * sizeof(T) + extra);
    }
    // Equal allocators must be able to free each other's blocks, and that depends on the extra
    // size and not on `tail`.
    template <typename U> bool operator==(const TrailingAllocator<U> &other) const {
        return extra == other.extra;
    }

    std::size_t extra;
    char **tail;
};

} // namespace

SessionSummary::SessionSummary(
    SessionKey key, ProviderID provider, std::string displayName,
    DisplayNameSource displayNameSource, std::optional<ProjectRef> project,
    std::optional<std::filesystem::path> workingDirectory,
    std::optional<std::filesystem::path> projectDirectory, std::optional<std::string> gitBranch,
    std::optional<std::string_view> firstQuery, std::optional<std::string_view> lastQuery,
    std::optional<Date> createdAt, Date lastActivityAt, std::optional<Date> lastOpenedAt,
    SessionOrigin origin, SessionAvailability availability, bool isPinned, bool isArchived,
    std::vector<std::string> tags, std::optional<std::string> conversationID, int segmentCount,
    std::vector<std::string> earlierTitles, std::vector<UserProjectID> userProjects)
    : SessionSummary(
          std::move(key), provider, std::move(displayName), displayNameSource,
          std::make_shared<const Folders>(Folders{std::move(project), std::move(workingDirectory),
                                                  std::move(projectDirectory)}),
          std::move(gitBranch), firstQuery, lastQuery, createdAt, lastActivityAt, lastOpenedAt,
          origin, availability, isPinned, isArchived, std::move(tags), std::move(conversationID),
          segmentCount, std::move(earlierTitles), std::move(userProjects)) {}

// The prompt views need to stay valid only until the constructor returns, since their bytes are
// copied into the block.
SessionSummary::SessionSummary(
    SessionKey key, ProviderID provider, std::string displayName,
    DisplayNameSource displayNameSource, std::shared_ptr<const Folders> folders,
    std::optional<std::string> gitBranch, std::optional<std::string_view> firstQuery,
    std::optional<std::string_view> lastQuery, std::optional<Date> createdAt, Date lastActivityAt,
    std::optional<Date> lastOpenedAt, SessionOrigin origin, SessionAvailability availability,
    bool isPinned, bool isArchived, std::vector<std::string> tags,
    std::optional<std::string> conversationID, int segmentCount,
    std::vector<std::string> earlierTitles, std::vector<UserProjectID> userProjects)
    : fields_(makeFields(Fields{
          std::move(key), provider, std::move(displayName), displayNameSource, std::move(folders),
          std::move(gitBranch), firstQuery, lastQuery, createdAt, lastActivityAt, lastOpenedAt,
          origin, availability, isPinned, isArchived, std::move(tags), std::move(conversationID),
          // Every row stands for at least one segment, whatever a store or a count got wrong.
          std::max(segmentCount, 1), std::move(earlierTitles), std::move(userProjects)})) {}

// With prompts of 5 and 3 bytes the block gets 8 extra bytes: the first prompt starts at offset 0
// of the tail, the second at offset 5. Absent prompts add nothing.
std::shared_ptr<const SessionSummary::Fields> SessionSummary::makeFields(Fields fields) {
    auto size = [](const std::optional<std::string_view> &text) { return text ? text->size() : 0; };
    char *tail = nullptr;
    auto block = std::allocate_shared<Fields>(
        TrailingAllocator<Fields>(size(fields.firstQuery) + size(fields.lastQuery), &tail),
        std::move(fields));
    for (auto *text : {&block->firstQuery, &block->lastQuery}) {
        if (!*text)
            continue;
        // The bytes are copied while the view still points at the source; only then is the view
        // turned to the copy.
        std::copy((*text)->begin(), (*text)->end(), tail);
        *text = std::string_view(tail, (*text)->size());
        tail += (*text)->size();
    }
    return block;
}

std::optional<ProjectKey> SessionSummary::startFolder() const {
    // Only absence is tested, so a project folder that is present but empty still wins. `folder`
    // refers into the shared block and copies no path.
    const auto &folder = projectDirectory() ? projectDirectory() : workingDirectory();
    if (!folder)
        return std::nullopt;
    return ProjectKey(machine(), *folder);
}

std::optional<std::filesystem::path> SessionSummary::resumeFolder(
    const std::function<bool(const std::filesystem::path &)> &isDirectory) const {
    // The project folder is returned unchecked here, and may itself be absent.
    if (!workingDirectory())
        return projectDirectory();
    if (isDirectory(*workingDirectory()))
        return workingDirectory();
    if (projectDirectory() && isDirectory(*projectDirectory()))
        return projectDirectory();
    // Neither folder was found, so the result can name a folder that does not exist.
    return workingDirectory();
}

std::optional<std::string> SessionSummary::remoteControlEntry() const {
    if (fields_->provider != ProviderID::claudeCode)
        return std::nullopt;
    // Still absent for a Claude Code session that has no conversation identifier.
    return fields_->conversationID;
}

ActivityThread SessionSummary::activityThread() const {
    // Rows with the same conversation identifier on one computer get the same thread, even when
    // their keys differ.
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
    // The block is shared and constant, so the changes go into a full copy. The folders are copied
    // as a pointer and stay shared.
    Fields fields = *fields_;
    if (displayName)
        fields.displayName = std::move(*displayName);
    if (isPinned)
        fields.isPinned = *isPinned;
    // An empty list that is given removes all user projects; only an absent one keeps them.
    if (userProjects)
        fields.userProjects = std::move(*userProjects);
    // Starts out on this row's block, which this row keeps alive while `makeFields` reads the
    // prompts from it.
    SessionSummary copy = *this;
    // The copy's prompts still point into this block: the new one takes copies of them.
    copy.fields_ = makeFields(std::move(fields));
    return copy;
}

// Lists compare in order, so the same tags in another order make the rows unequal. Rows with
// separate folder objects are equal when the contents of those objects are.
bool SessionSummary::operator==(const SessionSummary &other) const {
    if (fields_ == other.fields_)
        return true;
    const Fields &a = *fields_;
    const Fields &b = *other.fields_;
    return a.key == b.key && a.provider == b.provider && sameText(a.displayName, b.displayName) &&
           a.displayNameSource == b.displayNameSource &&
           (a.folders == b.folders || *a.folders == *b.folders) &&
           sameText(a.gitBranch, b.gitBranch) && sameView(a.firstQuery, b.firstQuery) &&
           sameView(a.lastQuery, b.lastQuery) && a.createdAt == b.createdAt &&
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
    // The folders go in by content, not by pointer, because equality also accepts separate objects
    // with equal content.
    hashCombine(seed, s.project());
    hashPath(seed, s.workingDirectory());
    hashPath(seed, s.projectDirectory());
    hashText(seed, s.fields_->gitBranch);
    hashView(seed, s.fields_->firstQuery);
    hashView(seed, s.fields_->lastQuery);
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
    // The count goes in first, so an empty list adds a value too.
    hashCombine(seed, s.fields_->userProjects.size());
    for (const auto &project : s.fields_->userProjects)
        hashCombine(seed, project);
    return seed;
}
