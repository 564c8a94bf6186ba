/*
 * Keeps the names of files to read again and the folders that could not be listed, carries them
 * through JSON and hashes them. `note` works out what to add by comparing a pass's unlisted
 * folders with those remembered from the pass before. No method here takes a name out of `names`;
 * pruneUnreadable follows what the caller has removed.
 */
#include "CorvaneProviders/Support/WaitingFiles.h"

#include "model/Hashing.h"
#include "model/Json.h"

namespace corvane::providers {

namespace {

std::set<std::string> stringSet(const Json &value) {
    if (!value.is_array())
        throw DecodingError::typeMismatch("expected an array of strings");
    std::set<std::string> result;
    for (const Json &element : value)
        result.insert(json::string(element));
    return result;
}

} // namespace

void WaitingFiles::note(const std::vector<std::string> &unsure,
                        const std::vector<std::filesystem::path> &unlisted,
                        const std::vector<ListedFile> &listed) {
    names.insert(unsure.begin(), unsure.end());

    std::set<std::string> stillUnlisted;
    for (const std::filesystem::path &folder : unlisted)
        stillUnlisted.insert(folder.string());

    // Remembered folders that this pass did not report as unlisted count as listed again. The
    // trailing slash goes so that the comparison below can test for one itself; "/" becomes empty
    // and then matches each absolute path.
    std::vector<std::string> listedAgain;
    for (const std::string &folder : folders) {
        if (stillUnlisted.count(folder) == 0) {
            std::string path = folder;
            if (!path.empty() && path.back() == '/')
                path.pop_back();
            listedAgain.push_back(std::move(path));
        }
    }

    if (!listedAgain.empty()) {
        for (const ListedFile &file : listed) {
            std::string path = file.folder.string();
            for (const std::string &again : listedAgain) {
                // "/a/b" matches itself and "/a/b/c", but not "/a/bc", where the character after
                // the prefix is no slash.
                if (path == again ||
                    (path.size() > again.size() && path.compare(0, again.size(), again) == 0 &&
                     path[again.size()] == '/')) {
                    names.insert(file.name);
                    break;
                }
            }
        }
    }

    // Replaced only now, since the loop above needs the earlier pass's folders.
    folders = std::move(stillUnlisted);
}

bool WaitingFiles::noteUnreadable(const std::string &name) {
    names.insert(name);
    // `insert` reports whether the name was new; noteRead erases it, so a failure after a good
    // reading counts as a first one again.
    return unreadable.insert(name).second;
}

void WaitingFiles::noteRead(const std::string &name) {
    unreadable.erase(name);
}

void WaitingFiles::pruneUnreadable() {
    std::erase_if(unreadable, [this](const std::string &name) { return !names.contains(name); });
}

Json WaitingFiles::toJson() const {
    Json object = Json::object();
    object["names"] = Json::array();
    for (const std::string &name : names)
        object["names"].push_back(name);
    object["folders"] = Json::array();
    for (const std::string &folder : folders)
        object["folders"].push_back(folder);
    if (!unreadable.empty()) {
        object["unreadable"] = Json::array();
        for (const std::string &name : unreadable)
            object["unreadable"].push_back(name);
    }
    return object;
}

WaitingFiles WaitingFiles::fromJson(const Json &value) {
    json::requireObject(value);
    WaitingFiles files;
    files.names = stringSet(json::require(value, "names"));
    files.folders = stringSet(json::require(value, "folders"));
    if (const Json *unreadable = json::optional(value, "unreadable"))
        files.unreadable = stringSet(*unreadable);
    return files;
}

} // namespace corvane::providers

std::size_t std::hash<corvane::providers::WaitingFiles>::operator()(
    const corvane::providers::WaitingFiles &files) const noexcept {
    std::size_t seed = 0;
    for (const std::string &name : files.names)
        corvane::hashCombine(seed, name);
    // Sizes are mixed in after each set so that a name moved from one set to the next changes the
    // sequence hashed; the sets are sorted, so equal values hash alike.
    corvane::hashCombine(seed, files.names.size());
    for (const std::string &folder : files.folders)
        corvane::hashCombine(seed, folder);
    corvane::hashCombine(seed, files.folders.size());
    for (const std::string &name : files.unreadable)
        corvane::hashCombine(seed, name);
    corvane::hashCombine(seed, files.unreadable.size());
    return seed;
}
