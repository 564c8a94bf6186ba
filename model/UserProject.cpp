/*
 * Decides which folders belong to a user's project, and gives projects, their folder rules and
 * their membership rows equality, hashing and JSON forms. A project asks each of its rules in
 * turn, and a rule compares the machine, then the path, then the shared repository directory.
 * Names and paths are compared by Unicode canonical equivalence, so a composed and a decomposed
 * accent count as the same text. The hash functions at the end have to follow the same notion of
 * equality, so a change to a field or comparison usually touches both places.
 */
#include "model/UserProject.h"

#include "model/CanonicalText.h"
#include "model/DateHashing.h"
#include "model/Hashing.h"
#include "model/Json.h"
#include "model/Unicode.h"

namespace corvane {

namespace {

using canonicalText::hashText;
using canonicalText::sameText;

std::optional<Date> optionalDate(const Json &object, std::string_view key) {
    const Json *value = json::optional(object, key);
    if (!value)
        return std::nullopt;
    return date::fromJson(*value);
}

// The length goes in first, so that lists of different sizes feed different sequences into the
// seed. Order matters too, as it does for vector equality.
template <typename T> void hashList(std::size_t &seed, const std::vector<T> &list) {
    hashCombine(seed, list.size());
    for (const T &element : list)
        hashCombine(seed, element);
}

} // namespace

bool ProjectFolderRule::contains(std::string_view folderPath, std::string_view path) {
    if (unicode::canonicallyEqual(folderPath, path))
        return true;
    std::string prefix(folderPath);
    // The closing slash stops a sibling with a longer name from matching: "/home/ab" does not
    // start with "/home/a/". The root "/" already ends in one and is not doubled.
    if (!prefix.ends_with('/'))
        prefix.push_back('/');
    // Both sides are brought to NFC first, because starts_with compares bytes and would miss a
    // folder name stored in decomposed form.
    return unicode::nfc(path).starts_with(unicode::nfc(prefix));
}

bool ProjectFolderRule::matches(const ProjectKey &folder,
                                const std::optional<std::string> &commonGitDirectory) const {
    // The same path text may exist on two machines, so this test must come before any path
    // comparison.
    if (this->folder.machine() != folder.machine())
        return false;
    if (contains(this->folder.path(), folder.path()))
        return true;
    // Both sides need a repository directory. A rule without one covers only its folder tree, and
    // a session folder without one can match only by path. The members need this-> because the
    // parameters carry the same names. The includedAt moment plays no part here; a caller that
    // cares about it has to test it separately.
    if (this->commonGitDirectory && commonGitDirectory) {
        return unicode::canonicallyEqual(*this->commonGitDirectory, *commonGitDirectory);
    }
    return false;
}

bool ProjectFolderRule::operator==(const ProjectFolderRule &other) const {
    return folder == other.folder && sameText(commonGitDirectory, other.commonGitDirectory) &&
           includedAt == other.includedAt;
}

Json ProjectFolderRule::toJson() const {
    Json object = Json::object();
    object["folder"] = folder.toJson();
    if (commonGitDirectory)
        object["commonGitDirectory"] = *commonGitDirectory;
    object["includedAt"] = date::toJson(includedAt);
    return object;
}

ProjectFolderRule ProjectFolderRule::fromJson(const Json &value) {
    json::requireObject(value);
    ProjectKey folder = ProjectKey::fromJson(json::require(value, "folder"));
    std::optional<std::string> directory = json::optionalString(value, "commonGitDirectory");
    Date includedAt = date::fromJson(json::require(value, "includedAt"));
    return {std::move(folder), std::move(directory), includedAt};
}

// Stores the name as given, so callers that want it trimmed go through normalizedName first. In
// the initialisers the inner names are the parameters, not the members; id_ comes last because it
// is declared last in the class.
UserProject::UserProject(UserProjectID id, std::string name, Date createdAt,
                         std::optional<Date> archivedAt, bool foldsOlderSessions,
                         std::vector<ProjectFolderRule> folders,
                         std::optional<ProjectKey> lastFolder)
    : name(std::move(name)), createdAt(createdAt), archivedAt(archivedAt),
      foldsOlderSessions(foldsOlderSessions), folders(std::move(folders)),
      lastFolder(std::move(lastFolder)), id_(std::move(id)) {}

std::optional<std::string> UserProject::normalizedName(std::string_view name) {
    std::string trimmed = unicode::trimmingWhitespace(name);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

// Canonical equivalence is tested last, after trimming and lowercasing: " Work " and "work" are
// the same name, and so are two blank ones. This is looser than operator==, which keeps case and
// outer white space significant.
bool UserProject::sameName(std::string_view a, std::string_view b) {
    return unicode::canonicallyEqual(unicode::lowercased(unicode::trimmingWhitespace(a)),
                                     unicode::lowercased(unicode::trimmingWhitespace(b)));
}

bool UserProject::matches(const ProjectKey &folder,
                          const std::optional<std::string> &commonGitDirectory) const {
    // Archiving switches off the folder rules without deleting them, so clearing archivedAt brings
    // them back into effect.
    if (isArchived())
        return false;
    for (const ProjectFolderRule &rule : folders) {
        if (rule.matches(folder, commonGitDirectory))
            return true;
    }
    return false;
}

// The name is why this is written out instead of defaulted: std::string's own equality would tell
// apart two encodings of the same accented letter. A new member must be added here and should be
// considered for the hash below.
bool UserProject::operator==(const UserProject &other) const {
    return id_ == other.id_ && unicode::canonicallyEqual(name, other.name) &&
           createdAt == other.createdAt && archivedAt == other.archivedAt &&
           foldsOlderSessions == other.foldsOlderSessions && folders == other.folders &&
           lastFolder == other.lastFolder;
}

Json UserProject::toJson() const {
    Json object = Json::object();
    object["id"] = id_.toJson();
    object["name"] = name;
    object["createdAt"] = date::toJson(createdAt);
    // An absent key means the project is not archived, and optionalDate turns it back into an
    // empty value.
    if (archivedAt)
        object["archivedAt"] = date::toJson(*archivedAt);
    object["foldsOlderSessions"] = foldsOlderSessions;
    Json rules = Json::array();
    for (const ProjectFolderRule &rule : folders)
        rules.push_back(rule.toJson());
    object["folders"] = std::move(rules);
    if (lastFolder)
        object["lastFolder"] = lastFolder->toJson();
    return object;
}

UserProject UserProject::fromJson(const Json &value) {
    json::requireObject(value);
    UserProjectID id = UserProjectID::fromJson(json::require(value, "id"));
    std::string name = json::requireString(value, "name");
    Date createdAt = date::fromJson(json::require(value, "createdAt"));
    std::optional<Date> archivedAt = optionalDate(value, "archivedAt");
    bool folds = json::boolean(json::require(value, "foldsOlderSessions"));
    const Json &list = json::require(value, "folders");
    // Checked before the loop so that a value of another kind is reported as a type mismatch and
    // is not walked as if it were a list of rules.
    if (!list.is_array())
        throw DecodingError::typeMismatch("\"folders\" is not an array");
    std::vector<ProjectFolderRule> folders;
    for (const Json &rule : list)
        folders.push_back(ProjectFolderRule::fromJson(rule));
    std::optional<ProjectKey> lastFolder;
    if (const Json *folder = json::optional(value, "lastFolder")) {
        lastFolder = ProjectKey::fromJson(*folder);
    }
    // The list keeps the stored order of the rules, which operator== depends on.
    return UserProject(std::move(id), std::move(name), createdAt, archivedAt, folds,
                       std::move(folders), std::move(lastFolder));
}

Json UserProjectMember::toJson() const {
    Json object = Json::object();
    object["session"] = session.toJson();
    object["isMember"] = isMember;
    object["since"] = date::toJson(since);
    // Leaving this key out carries meaning: a row read back without it counts as set by hand in
    // isByHand.
    if (ruleIncludedAt)
        object["ruleIncludedAt"] = date::toJson(*ruleIncludedAt);
    return object;
}

UserProjectMember UserProjectMember::fromJson(const Json &value) {
    json::requireObject(value);
    SessionKey session = SessionKey::fromJson(json::require(value, "session"));
    bool isMember = json::boolean(json::require(value, "isMember"));
    Date since = date::fromJson(json::require(value, "since"));
    return {std::move(session), isMember, since, optionalDate(value, "ruleIncludedAt")};
}

} // namespace corvane

using namespace corvane;

// Uses the text and date helpers instead of plain hashing, so that the result follows the
// comparison in ProjectFolderRule::operator==.
std::size_t std::hash<ProjectFolderRule>::operator()(const ProjectFolderRule &rule) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, rule.folder);
    hashText(seed, rule.commonGitDirectory);
    hashDate(seed, rule.includedAt);
    return seed;
}

std::size_t std::hash<UserProject>::operator()(const UserProject &project) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, project.id());
    // Must be the canonical hash: two names that operator== treats as equal may differ in their
    // bytes, and a plain string hash would then send equal projects to different buckets.
    hashCombine(seed, unicode::canonicalHash(project.name));
    hashDate(seed, project.createdAt);
    hashDate(seed, project.archivedAt);
    hashCombine(seed, project.foldsOlderSessions);
    hashList(seed, project.folders);
    hashCombine(seed, project.lastFolder);
    return seed;
}

// Takes in all four fields that the defaulted equality compares.
std::size_t
std::hash<UserProjectMember>::operator()(const UserProjectMember &member) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, member.session);
    hashCombine(seed, member.isMember);
    hashDate(seed, member.since);
    hashDate(seed, member.ruleIncludedAt);
    return seed;
}

// Builds on the project and member hashes above. The order of members affects the result, just as
// it affects the defaulted equality, so the same rows in another order make a different snapshot.
std::size_t
std::hash<UserProjectSnapshot>::operator()(const UserProjectSnapshot &snapshot) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, snapshot.project);
    hashCombine(seed, snapshot.theme);
    hashList(seed, snapshot.members);
    return seed;
}
