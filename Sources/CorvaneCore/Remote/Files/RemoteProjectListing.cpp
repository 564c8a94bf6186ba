/*
 * Builds the shell script that lists a project folder's files on the remote machine, and turns its
 * gzipped answer back into a listing. The script asks git first and walks the folder with find
 * when git is absent or fails; a folder at or above home is not walked. The answer is a run of
 * NUL-ended pieces: a marker word, paths, then a token piece carrying a status. Builder and parser
 * must agree on these markers and on the token, which the request's parse callback carries along.
 * An answer cut short still yields the paths that arrived, marked incomplete with a notice.
 */
#include "CorvaneCore/Files/ProjectDirectory.h"
#include "CorvaneCore/Files/ProjectFileLister.h"
#include "CorvaneCore/Remote/Files/RemoteFileScripts.h"
#include "CorvaneCore/Remote/Scripts/GzipStreamDecoder.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/Remote/Scripts/RemoteScriptText.h"
#include "model/NumberFormatting.h"
#include "model/ProjectFileError.h"
#include "model/Unicode.h"

#include <algorithm>
#include <fmt/format.h>

using namespace std::chrono_literals;

namespace corvane::core::RemoteFileScripts {

namespace {

using scripttext::text;

constexpr std::int64_t walkCap = 20'000;
const std::string repositoryNotice = "The repository lists more files than Open File can show.";

std::string skippedFolderTests() {
    std::vector<std::string> names(ProjectFileLister::skippedFolders.begin(),
                                   ProjectFileLister::skippedFolders.end());
    // Sorting keeps the script text independent of the order the container yields its names in.
    std::sort(names.begin(), names.end());
    std::vector<std::string> tests;
    for (const std::string &name : names) {
        tests.push_back("-name " + RemoteQuoting::singleQuoted(name));
    }
    return fmt::format("{}", fmt::join(tests, " -o "));
}

// A status is present only when the token's piece arrived; without it the answer ended inside this
// section and the paths may be partial.
struct Section {
    std::vector<Bytes> paths;
    std::optional<std::string> status;
};

// The pieces up to the token's piece, and the status that piece carries.
Section section(const std::vector<Bytes> &parts, std::string_view token, std::size_t &position) {
    // For a token T, the piece "T, tab, 128" ends the section with status "128". The position is
    // left just past that piece, so the caller can go on reading there.
    const std::string mark = std::string(token) + "\t";
    Section result;
    while (position < parts.size()) {
        const Bytes &piece = parts[position++];
        if (piece.size() >= mark.size() && std::equal(mark.begin(), mark.end(), piece.begin())) {
            result.status =
                text(Bytes(piece.begin() + static_cast<std::ptrdiff_t>(mark.size()), piece.end()));
            return result;
        }
        result.paths.push_back(piece);
    }
    return result;
}

// Of git's tagged pieces, the paths of the files that are in the work tree.
std::vector<Bytes> presentPaths(const std::vector<Bytes> &tagged) {
    // These views point into `tagged`, which must stay unchanged until the loop below has copied
    // the paths out.
    std::vector<std::string_view> pieces;
    pieces.reserve(tagged.size());
    for (const Bytes &piece : tagged) {
        pieces.emplace_back(reinterpret_cast<const char *>(piece.data()), piece.size());
    }
    std::vector<Bytes> paths;
    for (const std::string_view path : ProjectFileLister::presentPaths(pieces)) {
        paths.emplace_back(path.begin(), path.end());
    }
    return paths;
}

// Shared by git's paths and the walk's. A cut list reports `cutNotice` even if some names were
// also unshowable; a whole list with unshowable names is still returned as incomplete, with their
// count.
ProjectFileListing listing(const std::vector<Bytes> &pieces, bool walked, bool complete,
                           const std::string &cutNotice, bool showingHidden) {
    if (pieces.empty()) {
        return complete ? ProjectFileListing{{}, true, std::nullopt}
                        : ProjectFileListing{{}, false, cutNotice};
    }
    std::int64_t unshowable = 0;
    std::vector<std::string> paths;
    for (const Bytes &piece : pieces) {
        std::string path = bytes::toText(piece);
        // A name that repair would alter is not valid UTF-8. Listing the repaired text would offer
        // a path that does not exist on the machine, so the name is counted instead.
        if (unicode::repairUtf8(path) != path) {
            ++unshowable;
            continue;
        }
        // find prints "./src/a.c", which becomes "src/a.c"; git's paths are left as they came.
        if (walked && path.starts_with("./")) {
            path.erase(0, 2);
        }
        if (path.empty()) {
            continue;
        }
        // Takes the last component: "vendor/.git/" loses its slash, then its folder, and leaves
        // ".git". The view borrows from `path`, so it must not be used once `path` is moved below.
        std::string_view name = path;
        while (name.size() > 1 && name.back() == '/') {
            name.remove_suffix(1);
        }
        if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
            name.remove_prefix(slash + 1);
        }
        if (name == ".git" || name == ".DS_Store" || ProjectDirectory::isTransient(name) ||
            RemoteStagingFile::isStagingName(name)) {
            continue;
        }
        // Git is asked the same way whether or not hidden files are wanted, so its hidden paths
        // are dropped here.
        if (!showingHidden && ProjectFileLister::isHiddenPath(path)) {
            continue;
        }
        paths.push_back(std::move(path));
    }
    if (!complete) {
        return {std::move(paths), false, cutNotice};
    }
    if (unshowable == 0) {
        return {std::move(paths), true, std::nullopt};
    }
    return {std::move(paths), false,
            unshowable == 1 ? std::string("1 name can't be shown")
                            : std::to_string(unshowable) + " names can't be shown"};
}

} // namespace

RemoteFileRequest<ProjectFileListing> listProject(const std::string &folder, bool showingHidden,
                                                  const RemoteFileDialect &dialect) {
    checkAbsolute(folder);
    const std::string token = RemoteToken::make("CORVANE_LIST_");
    const bool atHome = isHomeOrAbove(folder, dialect.home);
    // These settings keep git from taking optional locks, fetching missing objects or waiting at a
    // prompt while it only lists.
    std::vector<std::string> lines = {
        "GIT_OPTIONAL_LOCKS=0; GIT_NO_LAZY_FETCH=1; GIT_TERMINAL_PROMPT=0",
        "export GIT_OPTIONAL_LOCKS GIT_NO_LAZY_FETCH GIT_TERMINAL_PROMPT",
        "{",
        "if cd -- " + RemoteQuoting::singleQuoted(folder) + " 2>/dev/null; then",
        "  cv_gs=127",
    };
    if (dialect.git) {
        lines.push_back("  printf 'git\\000'");
        lines.push_back("  " + RemoteQuoting::singleQuoted(*dialect.git) + " " +
                        fmt::format("{}", fmt::join(ProjectFileLister::gitListArguments, " ")) +
                        " 2>/dev/null; cv_gs=$?");
        lines.push_back("  printf '%s\\t%s\\000' '" + token + "' \"$cv_gs\"");
    }
    // Without git the status is still its initial 127, so a missing git and a failed one both end
    // up here. Home is tested only inside this branch, so a home folder that git can list is still
    // listed.
    lines.push_back("  if [ \"$cv_gs\" != 0 ]; then");
    if (atHome) {
        lines.push_back("    printf 'home\\000'");
    } else {
        // The starting point "." itself matches '.*'; without the `! -path .` test find would
        // prune it and list nothing.
        const std::string hidden = showingHidden ? "" : "! -path . -name '.*' -prune -o ";
        lines.push_back("    printf 'walk\\000'");
        // One path beyond the cap is let through so the parser can tell a full list from a cut
        // one. The status printed after the walk is a fixed 0: it shows that the walk's output
        // ended, not that find succeeded.
        lines.push_back("    find . " + hidden + "-type d \\( " + skippedFolderTests() +
                        " \\) -prune -o -type f -print0 2>/dev/null | " +
                        capNUL(walkCap + 1, dialect));
        lines.push_back("    printf '%s\\t0\\000' '" + token + "'");
    }
    lines.push_back("  fi");
    lines.push_back("else");
    lines.push_back("  printf 'missing\\000'");
    lines.push_back("fi");
    lines.push_back("} | gzip -1");
    std::string body = std::string(prelude()) + fmt::format("{}", fmt::join(lines, "\n")) + "\n";
    // The callback holds its own copies of the token and the flag, because it runs after this
    // function has returned.
    return {RemoteScript(std::move(body), RemoteToken::make("CORVANE_")), 30s, 16 * 1024 * 1024,
            std::nullopt, [token, showingHidden](const RemoteRunResult &result) {
                return parseProjectList(result, token, showingHidden);
            }};
}

ProjectFileListing parseProjectList(const RemoteRunResult &result, std::string_view token,
                                    bool showingHidden) {
    GzipStreamDecoder decoder;
    Bytes decoded;
    bool complete = false;
    try {
        // If decoding throws, `decoded` stays empty and the answer is refused below. If only
        // `finish` throws, the bytes decoded so far are kept and the list counts as incomplete.
        decoded = decoder.decode(result.output);
        try {
            decoder.finish();
            complete = !result.isTruncated;
        } catch (const GzipStreamDecoder::Failure &) {
        }
    } catch (const GzipStreamDecoder::Failure &) {
    }
    if (!complete && decoded.empty()) {
        throw ProjectFileError::failed("Open File's list did not read");
    }
    const std::vector<Bytes> parts = nulParts(decoded);
    if (parts.empty()) {
        throw ProjectFileError::failed("Open File's list stopped before it began");
    }
    const std::string first = text(parts.front());
    if (first == "missing") {
        return {{}, false, "The project's folder is not there."};
    }
    // Without a git section the first piece is itself the "home" or "walk" marker, so it is read
    // again from position 0.
    std::size_t position = 0;
    if (first == "git") {
        position = 1;
        const Section git = section(parts, token, position);
        // No status means the answer ended within git's paths, so what came is shown as
        // incomplete. A status other than 0 discards git's paths and moves on to the fallback.
        if (!git.status || *git.status == "0") {
            return listing(presentPaths(git.paths), false, git.status.has_value() && complete,
                           repositoryNotice, showingHidden);
        }
        // After a failed git the script prints another marker. Its absence is an error in a whole
        // answer, but in a cut one merely shows where the cut fell.
        if (position >= parts.size()) {
            if (complete) {
                throw ProjectFileError::failed("Open File's list stopped after git");
            }
            return {{}, false, "Open File's list was cut off."};
        }
    }
    const std::string marker = text(parts[position++]);
    if (marker == "home") {
        return {{},
                false,
                "Open File doesn\u2019t list the home folder. Use the file panel to find files "
                "here."};
    }
    if (marker != "walk") {
        throw ProjectFileError::failed("Open File's list answered something else");
    }
    Section walk = section(parts, token, position);
    bool walkComplete = complete && walk.status.has_value();
    // With 20,001 paths the last is dropped and the list is marked incomplete; exactly 20,000 stay
    // complete if the token arrived and the stream was whole.
    if (static_cast<std::int64_t>(walk.paths.size()) > walkCap) {
        walk.paths.resize(static_cast<std::size_t>(walkCap));
        walkComplete = false;
    }
    const std::string cutNotice =
        "Only the first " + localeInteger(walkCap) + " files of this folder are listed.";
    return listing(walk.paths, true, walkComplete, cutNotice, showingHidden);
}

} // namespace corvane::core::RemoteFileScripts
