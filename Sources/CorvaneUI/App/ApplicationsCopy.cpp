/*
 * Chooses an install folder, decides by build number whether the running bundle should go there,
 * carries that out, and hooks the result into the prefix's launchers. The plan made by one call is
 * passed to perform, which answers the path to open. Linking is a separate step that perform does
 * not call, so the caller runs it on the finished copy. No state is kept in memory between calls:
 * what is on disk decides each outcome.
 */
#include "CorvaneUI/App/ApplicationsCopy.h"

#include "CorvaneCore/System/AtomicFile.h"
#include "CorvaneCore/System/PrivateFolder.h"
#include "model/Json.h"
#include "model/Uuid.h"
#include "model/WholeNumber.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace corvane::ui {

namespace fs = std::filesystem;

namespace {

// Errors are dropped because this also runs inside catch blocks, where a second file error would
// hide the one being rethrown.
void removeQuietly(const fs::path &path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// The quotes in Exec keep a program path that contains spaces in one piece.
std::string desktopEntry(const fs::path &program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Corvane\n"
           "Comment=Run and keep track of coding-agent sessions\n"
           "Exec=\"" +
           program.string() +
           "\"\n"
           "Icon=" +
           std::string(ApplicationsCopy::iconName) +
           "\n"
           "Terminal=false\n"
           "Categories=Development;\n"
           "StartupWMClass=corvane\n";
}

} // namespace

ApplicationsCopy::FileOperations ApplicationsCopy::FileOperations::standard() {
    // A folder that does not exist also counts as not writable, which sends the copy to the home
    // prefix.
    return FileOperations{
        [](const fs::path &path) { return ::access(path.c_str(), W_OK) == 0; },
        [](const fs::path &from, const fs::path &to) {
            // Links inside the bundle are copied as links instead of being followed.
            fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        },
        [](const fs::path &from, const fs::path &to) { fs::rename(from, to); },
    };
}

std::vector<fs::path> ApplicationsCopy::folders(const fs::path &systemPrefix,
                                                const fs::path &home) {
    return {systemPrefix / "libexec", home / ".local" / "libexec"};
}

fs::path ApplicationsCopy::folder(const fs::path &systemPrefix, const fs::path &home,
                                  const FileOperations &files) {
    const std::vector<fs::path> both = folders(systemPrefix, home);
    // The home folder is taken without a test, so trouble writing there first shows when perform
    // runs.
    return files.isWritable(both.front()) ? both.front() : both.back();
}

std::string ApplicationsCopy::name(const fs::path &folder) {
    const fs::path prefix = folder.parent_path();
    if (prefix == "/usr/local")
        return "/usr/local";
    return "~/.local";
}

// A missing file, malformed JSON or a "build" that is not a string all answer nullopt: "42" is
// accepted, the bare number 42 is not.
std::optional<std::int64_t> ApplicationsCopy::build(const fs::path &bundle) {
    std::ifstream in(bundle / buildInfoFile);
    if (!in)
        return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    const Json info = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (!info.is_object() || !info.contains("build") || !info["build"].is_string())
        return std::nullopt;
    return wholeInteger<std::int64_t>(info["build"].get_ref<const std::string &>(),
                                      PlusSign::allowed);
}

ApplicationsCopy::Plan ApplicationsCopy::plan(const fs::path &bundle, const fs::path &folder) {
    const fs::path destination = folder / bundle.filename();
    std::error_code error;
    // The status of the link itself is read, so even a dangling link counts as something to
    // replace.
    if (!fs::exists(fs::symlink_status(destination, error)))
        return CopyTo{destination, false};
    const auto mine = build(bundle);
    const auto theirs = build(destination);
    // Equal builds open the installed copy: with 12 running, an installed 12 or 13 is opened and
    // 11 is replaced. If either number is unreadable, the installed item is replaced too.
    if (mine && theirs && *theirs >= *mine)
        return OpenExisting{destination};
    return CopyTo{destination, true};
}

fs::path
ApplicationsCopy::perform(const Plan &plan, const fs::path &running, const FileOperations &files,
                          const std::function<std::optional<fs::path>(const fs::path &)> &discard) {
    if (const auto *existing = std::get_if<OpenExisting>(&plan))
        return existing->copy;
    const CopyTo &copy = std::get<CopyTo>(plan);
    // Checked before the first write, so a refused bundle leaves the disk untouched.
    if (!build(running))
        throw NotAnApp();

    const fs::path parent = copy.destination.parent_path();
    core::makePrivateFolders(parent);
    const std::string prefix = "." + copy.destination.filename().string() + ".";
    std::error_code listing;
    // Sweeps staging folders left by earlier runs, for instance when the copy step threw; for a
    // destination named "corvane" they start with ".corvane.". A listing error just ends the
    // sweep.
    for (auto it = fs::directory_iterator(parent, listing); !listing && it != fs::end(it);
         it.increment(listing))
        if (it->path().filename().string().starts_with(prefix))
            removeQuietly(it->path());

    // Staging beside the destination keeps the final rename within one folder.
    const fs::path staging = parent / (prefix + Uuid::random().lowercaseText());
    files.copy(running, staging);

    std::optional<fs::path> aside;
    std::error_code probe;
    // Looked up again, since the old copy may have gone after the plan was made.
    if (copy.replacing && fs::exists(fs::symlink_status(copy.destination, probe))) {
        try {
            aside = discard(copy.destination);
        } catch (...) {
            removeQuietly(staging);
            throw;
        }
    }
    try {
        files.move(staging, copy.destination);
    } catch (...) {
        // Without a known place for the old copy there is nothing to move back. A failure to
        // restore it is swallowed so that the caller gets the error of the original move.
        if (aside) {
            try {
                files.move(*aside, copy.destination);
            } catch (...) {
            }
        }
        removeQuietly(staging);
        throw;
    }
    return copy.destination;
}

void ApplicationsCopy::linkLaunchers(const fs::path &bundle, const fs::path &prefix) {
    const fs::path program = bundle / "corvane";
    const fs::path link = prefix / "bin" / "corvane";
    core::makePrivateFolders(link.parent_path());
    std::error_code ignored;
    // create_symlink fails on a name that is taken, so the old link goes first.
    fs::remove(link, ignored);
    // The target is relative to the bin folder: a bundle at libexec/corvane of the same prefix is
    // reached through "../libexec/corvane/corvane".
    fs::create_symlink(fs::relative(program, link.parent_path()), link);

    const fs::path entry = prefix / "share" / "applications" / "co.quenstrom.Corvane.desktop";
    core::makePrivateFolders(entry.parent_path());
    // Menus read the entry; only its owner may change what it starts, whatever the umask.
    core::writeFileAtomically(entry, desktopEntry(program), 0644);

    // The entry names the icon by its theme name; the copy carries the picture.
    const fs::path icon = bundle / iconFile();
    std::error_code probe;
    // A bundle without the picture is still linked; only the icon step is skipped.
    if (fs::exists(icon, probe)) {
        const fs::path apps = prefix / "share/icons/hicolor/scalable/apps";
        core::makePrivateFolders(apps);
        fs::copy_file(icon, apps / iconFile(), fs::copy_options::overwrite_existing);
    }
}

} // namespace corvane::ui
