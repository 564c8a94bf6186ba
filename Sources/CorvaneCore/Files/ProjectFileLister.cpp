/*
 * Produces the relative file paths offered for a folder, together with whether the list is
 * complete and a notice when it is not. Git is asked first; its NUL-separated, tagged output is
 * cut into records, reduced to the paths still present and cleaned of transient names. When git
 * gives no usable answer, the folder tree is walked instead, except where the home check refuses
 * it. Both routes drop transient names, but the git route applies the hidden-name filter
 * afterwards to whole paths, whereas the walk applies it to each name as it meets it and so never
 * enters a hidden folder unasked.
 */
#include "CorvaneCore/Files/ProjectFileLister.h"

#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/Files/ProjectDirectory.h"
#include "model/NumberFormatting.h"
#include "model/Unicode.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::core {
namespace {

constexpr std::string_view repositoryNotice =
    "The repository lists more files than Open File can show.";
constexpr std::string_view homeNotice =
    "Open File doesn\u2019t list the home folder. Use the file panel to find files here.";
constexpr std::string_view unreadableNotice =
    "Some folders here can't be read, so their files are not listed.";

bool isSkippedFolder(std::string_view name) {
    return std::find(ProjectFileLister::skippedFolders.begin(),
                     ProjectFileLister::skippedFolders.end(),
                     name) != ProjectFileLister::skippedFolders.end();
}

std::string_view fileNameOf(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A depth-first walk over descriptors: each folder is opened relative to its parent, so the
// walk costs one getdents stream per folder and an fstatat only where the type is unknown.
class Walk {
public:
    // An instance serves one run: the result moves `paths_` out, and `missedFolders_` is never
    // reset.
    Walk(bool showingHidden, std::int64_t limit) : showingHidden_(showingHidden), limit_(limit) {}

    ProjectFileListing run(const std::filesystem::path &root) {
        int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            // An unreadable project is not an empty one: say so instead of a complete nothing.
            return {{}, false, std::string(unreadableNotice)};
        }
        // The empty prefix makes the paths relative to the root. Reaching the limit is reported
        // ahead of unreadable folders, as only one notice fits in a listing.
        bool stopped = !descend(fd, "");
        if (stopped)
            return {std::move(paths_), false,
                    "Only the first " + localeInteger(limit_) +
                        " files of this folder are listed."};
        if (missedFolders_)
            return {std::move(paths_), false, std::string(unreadableNotice)};
        return {std::move(paths_), true, std::nullopt};
    }

private:
    // False once the limit is reached. Takes over the descriptor.
    bool descend(int fd, const std::string &prefix) {
        // On success the stream owns the descriptor and closedir closes both. On failure the
        // descriptor still belongs to this call and has to be closed here.
        DIR *stream = ::fdopendir(fd);
        if (!stream) {
            ::close(fd);
            missedFolders_ = true;
            // An unreadable folder doesn't end the walk: its siblings are still listed, and the
            // flag makes the final listing incomplete.
            return true;
        }
        bool goOn = true;
        while (goOn) {
            dirent *record = ::readdir(stream);
            if (!record)
                break;
            std::string_view name = record->d_name;
            if (name == "." || name == "..")
                continue;
            if (!showingHidden_ && name.front() == '.')
                continue;
            unsigned char type = record->d_type;
            if (type == DT_UNKNOWN) {
                struct stat own {};
                if (::fstatat(::dirfd(stream), record->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                // Whatever is neither a folder nor a regular file is labelled a link here, which
                // is enough for the type check further down to drop it.
                type = S_ISDIR(own.st_mode) ? DT_DIR : S_ISREG(own.st_mode) ? DT_REG : DT_LNK;
            }
            if (type == DT_DIR) {
                if (isSkippedFolder(name))
                    continue;
                // O_NOFOLLOW keeps the walk inside the tree: if the folder was swapped for a link
                // after its record was read, the open fails and it counts as missed. Links to
                // folders are not entered either, so link cycles can't occur.
                int child = ::openat(::dirfd(stream), record->d_name,
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child < 0) {
                    missedFolders_ = true;
                    continue;
                }
                // The prefix carries its own trailing slash, so "src/" and "a.cpp" join directly
                // to "src/a.cpp". A false result ends this loop and, returned in turn, those of
                // all the parent folders, with each stream closed on the way out.
                goOn = descend(child, prefix + std::string(name) + "/");
                continue;
            }
            if (type != DT_REG || ProjectDirectory::isAlwaysHidden(name) ||
                ProjectDirectory::isTransient(name))
                continue;
            paths_.push_back(prefix + std::string(name));
            // Checked after adding, so the file that reaches the limit is still part of the
            // listing.
            if (static_cast<std::int64_t>(paths_.size()) >= limit_)
                goOn = false;
        }
        ::closedir(stream);
        return goOn;
    }

    bool showingHidden_;
    std::int64_t limit_;
    std::vector<std::string> paths_;
    bool missedFolders_ = false;
};

} // namespace

ProjectFileLister::ProjectFileLister(std::shared_ptr<CommandRunning> runner, GitCommands git,
                                     std::filesystem::path home)
    : runner_(std::move(runner)), git_(std::move(git)), home_(std::move(home)) {}

ProjectFileLister::Listing ProjectFileLister::files(const std::filesystem::path &folder,
                                                    bool showingHidden) const {
    // Any answer from git is final, even one with no paths; only an absent answer leads on to the
    // walk.
    if (auto answer = gitFiles(folder)) {
        Listing listing;
        for (std::string &path : answer->paths)
            if (showingHidden || !isHiddenPath(path))
                listing.paths.push_back(std::move(path));
        listing.isComplete = answer->isComplete;
        if (!answer->isComplete)
            listing.notice = std::string(repositoryNotice);
        return listing;
    }
    // Comes after the git attempt on purpose of order: a home folder for which git answers is
    // listed, and only the walk over it is refused.
    if (FilePaths::isHomeOrAbove(folder, home_))
        return {{}, false, std::string(homeNotice)};
    return walk(folder, showingHidden, walkLimit);
}

std::optional<ProjectFileLister::GitAnswer>
ProjectFileLister::gitFiles(const std::filesystem::path &folder) const {
    if (!runner_)
        return std::nullopt;
    auto command =
        git_.command(gitListArguments, folder, std::chrono::seconds(10), 16 * 1024 * 1024);
    if (!command)
        return std::nullopt;
    CommandResult result;
    try {
        result = runner_->run(*command);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    // Git exits with a non-zero code outside a repository, for example, and the caller then walks
    // the folder.
    if (result.exitCode != 0)
        return std::nullopt;
    const Bytes &output = result.standardOutput;
    // The pieces below are views into the command's output, so `result` must outlive them. The
    // paths put into the answer are strings of their own.
    const std::string_view text(reinterpret_cast<const char *>(output.data()), output.size());
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Runs one step past the last byte so that a final record without a closing NUL is taken too.
    // For "H a", NUL, "H b" the cuts fall at 3 and at 7, the end. Empty records are skipped.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == 0) {
            if (i > start)
                pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // Output cut off in the middle of a record ends in part of a path, which could name a
    // different file, so that piece is dropped. If the last byte is a NUL, the last record is
    // whole and stays.
    if (result.isTruncated && !text.empty() && text.back() != 0 && !pieces.empty())
        pieces.pop_back();
    GitAnswer answer;
    answer.isComplete = !result.isTruncated;
    // Records are matched on their raw bytes before UTF-8 repair, since two different invalid
    // names could become equal once repaired.
    for (const std::string_view piece : presentPaths(pieces)) {
        std::string path = unicode::repairUtf8(piece);
        if (!ProjectDirectory::isTransient(fileNameOf(path)))
            answer.paths.push_back(std::move(path));
    }
    return answer;
}

ProjectFileLister::Listing ProjectFileLister::walk(const std::filesystem::path &root,
                                                   bool showingHidden, std::int64_t limit) {
    return Walk(showingHidden, limit).run(root);
}

std::vector<std::string_view>
ProjectFileLister::presentPaths(const std::vector<std::string_view> &tagged) {
    // A record is a tag character, a space and a path, with "R" marking a path as gone. Only the
    // last kept path is compared, so records for one path must be adjacent. "H a", "R a", "H b"
    // keeps a, marks it gone, then removes it when b arrives, leaving just b. Repeats without a
    // removal collapse into one path.
    std::vector<std::string_view> paths;
    // Whether the last path kept came again as gone.
    bool gone = false;
    for (const std::string_view piece : tagged) {
        if (piece.size() < 3 || piece[1] != ' ')
            continue;
        const std::string_view path = piece.substr(2);
        const bool removal = piece[0] == 'R';
        if (!paths.empty() && paths.back() == path) {
            gone = gone || removal;
            continue;
        }
        if (gone)
            paths.pop_back();
        gone = false;
        if (!removal)
            paths.push_back(path);
    }
    // A removal takes effect only when the next path arrives, so the last path needs this check
    // after the loop.
    if (gone)
        paths.pop_back();
    return paths;
}

bool ProjectFileLister::isHiddenPath(std::string_view path) {
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        // A dot at the start of any component hides the whole path: "src/.cache/x" is hidden
        // through its second component, "a.b/c" is not. Empty components between double slashes
        // are passed over.
        if (end > start && path[start] == '.')
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace corvane::core
