/*
 * Saves a machine's mirror state and, on loading, brings it back into line with the files on disk.
 * load decodes the state, checks each entry's copy and part file, and collects the paths that
 * pass. Only then does it delete the other files in the mirror folder. A state that can't be used
 * costs the whole mirror folder, and the machine starts from a fresh one.
 */
#include "CorvaneCore/Remote/Mirror/MirrorStateFile.h"

#include "CorvaneCore/Remote/Mirror/MirrorFiles.h"
#include "CorvaneCore/Remote/Scripts/MirrorPath.h"
#include "CorvaneCore/System/PrivateFolder.h"
#include "model/Json.h"
#include "model/Log.h"

#include <fstream>
#include <iterator>

namespace corvane::core::MirrorStateFile {

namespace {

// A missing file, broken JSON and a mistyped value all end as nullopt, so the caller has a single
// failure case.
std::optional<MirrorState> decoded(const std::filesystem::path &file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(stream)),
                           std::istreambuf_iterator<char>());
    try {
        return MirrorState::fromJson(Json::parse(text));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Keeps the entry's part file when it still holds the bytes the state vouches for. The name
// comes from a file that may have been damaged, so only names the mirror makes are looked at:
// anything else could point the cut outside the part files' folder.
void checkIncoming(MirrorState::Entry &entry, const std::filesystem::path &mirrorFolder,
                   std::set<std::string> &keep) {
    if (!entry.incoming) {
        return;
    }
    if (!MirrorState::isPartName(entry.incoming->name)) {
        entry.incoming.reset();
        return;
    }
    const auto part = mirrorFolder / incomingFolder / entry.incoming->name;
    // No local inode is recorded for a part file, so only its length is tested. If the state
    // vouches for 4096 bytes and the file has 5000, the tail is cut off and the rest is kept.
    const auto check = MirrorFiles::check(part, entry.incoming->bytes, std::nullopt);
    if (check.kind == MirrorFiles::Check::Kind::unusable) {
        entry.incoming.reset();
        return;
    }
    keep.insert(part.string());
}

void checkCopy(const std::string &path, MirrorState::Entry &entry,
               const std::filesystem::path &mirrorFolder, std::set<std::string> &keep) {
    if (!entry.copy) {
        return;
    }
    const auto file = mirrorFolder / MirrorPath::copyName(path);
    const auto check = MirrorFiles::check(file, entry.copy->bytes, entry.copy->localInode);
    switch (check.kind) {
    case MirrorFiles::Check::Kind::unusable:
        // The file is not added to the keep set either, so removeEverything deletes what is left
        // of it.
        entry.copy.reset();
        return;
    case MirrorFiles::Check::Kind::trimmed:
        entry.copy->localInode = check.inode;
        break;
    case MirrorFiles::Check::Kind::holds:
        break;
    }
    keep.insert(file.string());
}

} // namespace

void save(const MirrorState &state, const std::filesystem::path &folder) {
    makePrivateFolders(folder);
    // The JSON is built before the file is touched, so a state that fails to convert leaves the
    // previous file in place.
    MirrorFiles::replace(folder / fileName, bytes::fromText(state.toJson().dump()));
}

MirrorState load(const std::string &machine, const std::filesystem::path &folder,
                 const std::filesystem::path &mirrorFolder) {
    const auto stateFile = folder / fileName;
    std::optional<MirrorState> state = decoded(stateFile);
    if (!state || state->version != MirrorState::currentVersion || state->machine != machine) {
        std::error_code error;
        // A first run has neither the folder nor the file and stays silent.
        if (std::filesystem::exists(mirrorFolder, error) ||
            std::filesystem::exists(stateFile, error)) {
            Log::remote().notice(
                "mirror {}: its state is missing or unreadable; the mirror is fetched again",
                Log::pub(machine));
        }
        // Without a usable state nothing says which bytes of the copies are valid, so they all go.
        std::filesystem::remove_all(mirrorFolder, error);
        return MirrorState::fresh(machine);
    }
    std::set<std::string> keep;
    for (auto &[path, entry] : state->files) {
        checkCopy(path, entry, mirrorFolder, keep);
        checkIncoming(entry, mirrorFolder, keep);
        // This has to follow checkCopy, which may just have dropped the copy. Without the reset,
        // isCaughtUp would still count the entry as held because of its text.
        if (entry.kind == "small" && !entry.copy) {
            entry.small.reset();
        }
    }
    // The keep set must be complete by now, since any regular file not in it is deleted.
    MirrorFiles::removeEverything(mirrorFolder, keep);
    state->listedSinceLoad = false;
    return *state;
}

} // namespace corvane::core::MirrorStateFile
