/*
 * Works out which projects a new session can join, which folder a project starts in, and which git
 * directory a folder's repository shares among its worktrees. That directory's text is what
 * choices() hands to the projects to find matches, so the paths found here are all put through
 * FilePaths::key to be comparable. The lookup climbs the folders and follows git's own pointer
 * files without running git, and gives none when it finds nothing it can read.
 */
#include "CorvaneUI/NewSession/NewSessionJoining.h"

#include "CorvaneUI/Browser/UserProjects.h"

#include "CorvaneCore/Files/FilePaths.h"
#include "model/StringWarnings.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace corvane::ui {

using core::FilePaths;

// The last used folder wins only if it is still in the project and its computer is shown;
// otherwise the first shown folder does. With folders A and B, last B, and B's computer hidden,
// the result is A.
std::optional<ProjectKey>
NewSessionJoining::startFolder(const UserProject &project,
                               const std::function<bool(const std::optional<MachineID> &)> &shows) {
    std::vector<const ProjectKey *> candidates;
    for (const ProjectFolderRule &rule : project.folders)
        if (shows(rule.folder.machine()))
            candidates.push_back(&rule.folder);
    if (candidates.empty())
        return std::nullopt;
    if (project.lastFolder) {
        const std::string last = project.lastFolder->rawValue();
        for (const ProjectKey *candidate : candidates)
            if (candidate->rawValue() == last)
                return *candidate;
    }
    return *candidates.front();
}

// The project the person came from stays first. From P, with a folder that yields Q and P, the
// list is P, Q, both marked true; without a folder it is P alone, marked false.
std::vector<NewSessionJoining::Choice>
NewSessionJoining::choices(const std::optional<UserProjectID> &fromProject,
                           const std::optional<ProjectKey> &folder,
                           const std::optional<std::string> &commonGitDirectory) const {
    std::vector<Choice> list;
    if (fromProject)
        if (auto project = projects_.project(*fromProject); project && !project->isArchived())
            list.push_back({*project, false});
    if (!folder)
        return list;
    for (const UserProject &project : projects_.adding(*folder, commonGitDirectory)) {
        bool replaced = false;
        for (Choice &choice : list)
            if (choice.project.id() == project.id()) {
                choice = {project, true};
                replaced = true;
                break;
            }
        if (!replaced)
            list.push_back({project, true});
    }
    return list;
}

std::optional<std::string> NewSessionJoining::commonGitDirectory(
    const ProjectKey &folder, const std::optional<ProjectRef> &known,
    const std::function<std::optional<std::string>(const std::filesystem::path &)> &read) {
    if (known && known->commonGitDirectory)
        return FilePaths::key(*known->commonGitDirectory);
    // A remote folder's path says nothing about this computer's disk, so it is not read here.
    if (folder.machine())
        return std::nullopt;
    return read(folder.url());
}

namespace {

std::optional<std::string> readText(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    // An empty file gives an empty string, not none: inserting no characters marks `text` as
    // failed, not `in`.
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return text.str();
}

// Every kind of line break a text file may use, the Unicode ones included, becomes "\n".
std::vector<std::string> nonEmptyLines(std::string text) {
    // Done first because the loop below compares single bytes, and these separators take two or
    // three in UTF-8.
    for (const std::string_view separator : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"})
        for (auto at = text.find(separator); at != std::string::npos; at = text.find(separator))
            text.replace(at, separator.size(), "\n");
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            // Skipping empty lines also makes "\r\n" count as one break.
            if (!line.empty())
                lines.push_back(std::move(line));
            // A moved-from string has unspecified content, so it is cleared before reuse.
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

std::string trimmed(const std::string &text, std::string_view blanks) {
    const auto first = text.find_first_not_of(blanks);
    // Without this return, text of blanks alone would make substr throw. For "  ab " first is 2
    // and last is 3, so 2 characters are kept.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The path as written, or below `base` when it is relative.
std::filesystem::path resolved(const std::string &path, const std::filesystem::path &base) {
    if (path.starts_with("/"))
        return path;
    return base / path;
}

std::string standardizedKey(const std::filesystem::path &path) {
    return FilePaths::key(path.lexically_normal());
}

} // namespace

CORVANE_STRING_WARNINGS_OFF
std::optional<std::string>
NewSessionJoining::readCommonGitDirectory(const std::filesystem::path &folder) {
    std::string current = folder.lexically_normal().string();
    if (!current.starts_with("/"))
        return std::nullopt;
    // Normalizing keeps a trailing slash, and with it "/a/b/" would climb to "/a/b" and test the
    // same folder twice.
    if (current.size() >= 2 && current.ends_with("/"))
        current.pop_back();
    std::filesystem::path holder;
    std::filesystem::path candidate;
    std::filesystem::file_status found;
    // From "/a/b" this tries "/a/b/.git", "/a/.git", then "/.git". A status error counts as not
    // found, so the climb goes on.
    while (true) {
        holder = current;
        candidate = current == "/" ? std::filesystem::path("/.git") : holder / ".git";
        std::error_code error;
        found = std::filesystem::status(candidate, error);
        if (!error && std::filesystem::exists(found))
            break;
        if (current == "/")
            return std::nullopt;
        const auto slash = current.rfind('/');
        if (slash == std::string::npos)
            return std::nullopt;
        // For "/a" the slash is at 0 and the substring would be empty, so the root is set by hand.
        current = slash == 0 ? "/" : current.substr(0, slash);
    }
    if (std::filesystem::is_directory(found))
        return FilePaths::key(candidate);

    // A `.git` that is not a directory is read as a pointer file, as linked worktrees and
    // submodules have.
    const auto text = readText(candidate);
    if (!text)
        return std::nullopt;
    const auto lines = nonEmptyLines(*text);
    if (lines.empty() || !lines.front().starts_with("gitdir:"))
        return std::nullopt;
    // 7 is the length of "gitdir:". A relative value starts from the folder holding the file, a
    // relative commondir from the git directory. In "/s/w", "gitdir: ../r/.git/worktrees/w" with
    // commondir "../.." leads to "/s/r/.git".
    const std::string value = trimmed(lines.front().substr(7), " \t");
    const std::filesystem::path gitDirectory = resolved(value, holder);
    const auto commondir = readText(gitDirectory / "commondir");
    const std::string common = commondir ? trimmed(*commondir, " \t\n\r\v\f") : std::string();
    // Without a commondir the git directory is itself the shared one.
    if (common.empty())
        return standardizedKey(gitDirectory);
    return standardizedKey(resolved(common, gitDirectory));
}
CORVANE_STRING_WARNINGS_ON

} // namespace corvane::ui
