/*
 * Converts the mirror's state to and from JSON and answers questions about its paths and entries.
 * Reading goes through small typed helpers that throw std::invalid_argument at the first value of
 * the wrong type, so fromJson gives either a full state or none. Writing mirrors this: optional
 * members are left out when unset, and their absence is read back as unset. The path queries work
 * on the stored folders and roots alone and never touch the disk. A key or type changed on one
 * side has to change on the other, or saved states stop loading.
 */
#include "CorvaneCore/Remote/Mirror/MirrorState.h"

#include "CorvaneCore/Remote/Scripts/MirrorPath.h"
#include "model/Json.h"
#include "model/StoragePattern.h"
#include "model/Uuid.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace corvane::core {

namespace {

// Returns a reference into the given object, so the object must outlive it. The check for an
// object comes first and gives nested values of the wrong shape the same kind of error as a
// missing key.
const Json &required(const Json &object, const char *key) {
    if (!object.is_object()) {
        throw std::invalid_argument("not an object");
    }
    const auto found = object.find(key);
    if (found == object.end()) {
        throw std::invalid_argument(std::string("missing ") + key);
    }
    return *found;
}

// Null stands only for an absent key. A key that is present with a JSON null gives a pointer to
// that null, which the typed readers then refuse.
const Json *optional(const Json &object, const char *key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::string text(const Json &value) {
    if (!value.is_string()) {
        throw std::invalid_argument("not a string");
    }
    return value.get<std::string>();
}

bool boolean(const Json &value) {
    if (!value.is_boolean()) {
        throw std::invalid_argument("not a boolean");
    }
    return value.get<bool>();
}

std::int64_t signedInteger(const Json &value) {
    // The parser stores non-negative integers as unsigned, so they need a range check before the
    // cast: 9223372036854775808 is refused, being one above the signed maximum. Negative numbers
    // take the second path, and 3.0 is refused as a floating-point value.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw std::invalid_argument("integer too large");
        }
        return static_cast<std::int64_t>(number);
    }
    if (!value.is_number_integer()) {
        throw std::invalid_argument("not an integer");
    }
    return value.get<std::int64_t>();
}

// Used for inodes, which may need all 64 bits. A negative or fractional number is refused rather
// than converted.
std::uint64_t unsignedInteger(const Json &value) {
    if (!value.is_number_unsigned()) {
        throw std::invalid_argument("not an unsigned integer");
    }
    return value.get<std::uint64_t>();
}

// Integers are accepted as well, so a time saved as 5 reads as 5.0.
double number(const Json &value) {
    if (!value.is_number()) {
        throw std::invalid_argument("not a number");
    }
    return value.get<double>();
}

// JSON has no NaN or infinity, and the library would write null in their place, which number()
// refuses on load. Throwing here stops such a state from being saved at all.
Json finite(double value) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument("a time that is not finite");
    }
    return value;
}

Json rootToJson(const MirrorState::Root &root) {
    Json patterns = Json::array();
    for (const auto &pattern : root.patterns) {
        patterns.push_back({{"folder", pattern.folder},
                            {"depth", pattern.depth},
                            {"name", pattern.name},
                            {"kind", pattern.kind}});
    }
    return {{"provider", root.provider}, {"path", root.path}, {"patterns", patterns}};
}

MirrorState::Root rootFromJson(const Json &json) {
    MirrorState::Root root{text(required(json, "provider")), text(required(json, "path")), {}};
    const Json &patterns = required(json, "patterns");
    if (!patterns.is_array()) {
        throw std::invalid_argument("patterns not an array");
    }
    for (const Json &pattern : patterns) {
        // The values follow the member order of Pattern: folder, depth, name, kind. The depth's
        // range and the kind's spelling are not checked here, so an unknown kind survives loading
        // and saving unchanged.
        root.patterns.push_back({text(required(pattern, "folder")),
                                 signedInteger(required(pattern, "depth")),
                                 text(required(pattern, "name")), text(required(pattern, "kind"))});
    }
    return root;
}

std::vector<MirrorState::Root> rootsFromJson(const Json &json) {
    if (!json.is_array()) {
        throw std::invalid_argument("roots not an array");
    }
    std::vector<MirrorState::Root> roots;
    for (const Json &root : json) {
        roots.push_back(rootFromJson(root));
    }
    return roots;
}

Json statToJson(const MirrorState::Stat &stat) {
    return {{"inode", stat.inode}, {"size", stat.size}, {"modified", finite(stat.modified)}};
}

MirrorState::Stat statFromJson(const Json &json) {
    return {unsignedInteger(required(json, "inode")), signedInteger(required(json, "size")),
            number(required(json, "modified"))};
}

// A missing key gives an empty set, and repeated paths collapse into one. A key that is present
// must still hold an array of strings.
std::set<std::string> pathSet(const Json *json) {
    std::set<std::string> paths;
    if (json == nullptr) {
        return paths;
    }
    if (!json->is_array()) {
        throw std::invalid_argument("not an array of paths");
    }
    for (const Json &path : *json) {
        paths.insert(text(path));
    }
    return paths;
}

Json entryToJson(const MirrorState::Entry &entry) {
    Json json = {{"kind", entry.kind},
                 {"needsWhole", entry.needsWhole},
                 {"awaitedByFirstSync", entry.awaitedByFirstSync},
                 {"failures", entry.failures}};
    // Each optional part gets a key only when it is set, which lets entryFromJson tell an unset
    // part from one with zero values.
    if (entry.listed) {
        json["listed"] = statToJson(*entry.listed);
    }
    if (entry.copy) {
        Json copy = {{"bytes", entry.copy->bytes},
                     {"remoteInode", entry.copy->remoteInode},
                     {"modified", finite(entry.copy->modified)},
                     {"localInode", entry.copy->localInode}};
        if (entry.copy->remoteModified) {
            copy["remoteModified"] = finite(*entry.copy->remoteModified);
        }
        json["copy"] = copy;
    }
    if (entry.incoming) {
        json["incoming"] = {{"name", entry.incoming->name},
                            {"remoteInode", entry.incoming->remoteInode},
                            {"bytes", entry.incoming->bytes},
                            {"listedModified", finite(entry.incoming->listedModified)}};
    }
    if (entry.small) {
        json["small"] = *entry.small;
    }
    return json;
}

// Reads what entryToJson writes. The kind, the two flags and the failure count are required, and
// the other parts may be absent. Within a part that is present, its own keys are required again,
// except the copy's remoteModified.
MirrorState::Entry entryFromJson(const Json &json) {
    MirrorState::Entry entry;
    entry.kind = text(required(json, "kind"));
    if (const Json *listed = optional(json, "listed")) {
        entry.listed = statFromJson(*listed);
    }
    if (const Json *copy = optional(json, "copy")) {
        MirrorState::Copy value{signedInteger(required(*copy, "bytes")),
                                unsignedInteger(required(*copy, "remoteInode")),
                                number(required(*copy, "modified")),
                                unsignedInteger(required(*copy, "localInode")), std::nullopt};
        if (const Json *remoteModified = optional(*copy, "remoteModified")) {
            value.remoteModified = number(*remoteModified);
        }
        entry.copy = value;
    }
    if (const Json *incoming = optional(json, "incoming")) {
        entry.incoming = MirrorState::Incoming{text(required(*incoming, "name")),
                                               unsignedInteger(required(*incoming, "remoteInode")),
                                               signedInteger(required(*incoming, "bytes")),
                                               number(required(*incoming, "listedModified"))};
    }
    if (const Json *small = optional(json, "small")) {
        entry.small = text(*small);
    }
    entry.needsWhole = boolean(required(json, "needsWhole"));
    entry.awaitedByFirstSync = boolean(required(json, "awaitedByFirstSync"));
    entry.failures = signedInteger(required(json, "failures"));
    return entry;
}

// True for the root itself too, whose relative path is empty but present.
bool holdsMirrorPath(const std::string &root, const std::string &path) {
    return MirrorPath::relative(path, root).has_value();
}

} // namespace

std::vector<std::string> MirrorState::Pattern::folderComponents() const {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The bound includes the end of the text, so the last piece is handled like the others.
    // "a//./b/" gives "a" and "b": the empty pieces and the "." are dropped, and the empty piece
    // after the final slash ends the loop.
    while (start <= folder.size()) {
        std::size_t slash = folder.find('/', start);
        if (slash == std::string::npos) {
            slash = folder.size();
        }
        std::string piece = folder.substr(start, slash - start);
        if (!piece.empty() && piece != ".") {
            pieces.push_back(std::move(piece));
        }
        start = slash + 1;
    }
    return pieces;
}

bool MirrorState::Entry::isCaughtUp() const {
    const auto parsedKind = fromRawValue<StoragePattern::Kind>(kind);
    // An unknown kind is judged as whole, the strictest comparison, so it is never taken for
    // caught up too easily.
    const StoragePattern::Kind readKind = parsedKind.value_or(StoragePattern::Kind::whole);
    // Without a listing there is nothing to compare a copy with, so only a small file whose text
    // is held counts.
    if (!listed) {
        return readKind == StoragePattern::Kind::small && small.has_value();
    }
    switch (readKind) {
    case StoragePattern::Kind::small:
        return small.has_value();
    case StoragePattern::Kind::appendOnly:
        // For append-only files the same inode and length are enough, and the modification time is
        // not looked at. A listed size of 500 with 400 bytes copied is still behind.
        return copy && copy->remoteInode == listed->inode && copy->bytes == listed->size;
    case StoragePattern::Kind::whole:
        break;
    }
    if (!copy || copy->remoteInode != listed->inode || copy->bytes != listed->size) {
        return false;
    }
    // The remote time recorded with the copy is preferred, and the copy's other time stands in
    // when there is none. Only whole seconds are compared: 1700.8 and a listed 1700.0 agree, while
    // a listed 1701.0 does not.
    const double copyTime = copy->remoteModified.value_or(copy->modified);
    return std::floor(copyTime) == std::trunc(listed->modified);
}

// All else stays at the defaults: the current version, no roots or files, and neither a complete
// listing nor a finished first sync.
MirrorState MirrorState::fresh(std::string machine) {
    MirrorState state;
    state.machine = std::move(machine);
    return state;
}

bool MirrorState::isDenied(const std::string &path) const {
    for (const std::string &folder : deniedFolders) {
        // A folder covers itself and what lies below it, and the slash test keeps similar names
        // apart: "/a/b" covers "/a/b/c" but not "/a/bc". A folder that ends in a slash, such as
        // "/", already carries the separator. The size test must come before the index into the
        // path.
        if (path == folder || (path.size() > folder.size() && path.starts_with(folder) &&
                               (folder.ends_with('/') || path[folder.size()] == '/'))) {
            return true;
        }
    }
    return false;
}

bool MirrorState::isRetired(const std::string &path) const {
    bool underRetired = false;
    for (const Root &root : retiredRoots) {
        if (holdsMirrorPath(root.path, path)) {
            underRetired = true;
            break;
        }
    }
    if (!underRetired) {
        return false;
    }
    // A current root wins over a retired one, whichever of them is the deeper. With "/h/a" retired
    // and "/h/a/b" current, "/h/a/c" is retired and "/h/a/b/f" is not.
    for (const Root &root : roots) {
        if (holdsMirrorPath(root.path, path)) {
            return false;
        }
    }
    return true;
}

bool MirrorState::isPartName(const std::string &name) {
    constexpr std::string_view suffix = ".part";
    // Refusing slashes keeps the name a single piece, so joining it to a folder can't lead into
    // another one. The suffix test also ensures that the subtraction below can't go under zero.
    if (!name.ends_with(suffix) || name.find('/') != std::string::npos) {
        return false;
    }
    const std::string_view stem(name.data(), name.size() - suffix.size());
    return Uuid::parse(stem).has_value();
}

// Throws std::invalid_argument when a stored time is not finite. listedSinceLoad is left out on
// purpose, as it describes the running process and not the mirror.
Json MirrorState::toJson() const {
    Json rootList = Json::array();
    for (const Root &root : roots) {
        rootList.push_back(rootToJson(root));
    }
    Json retired = Json::array();
    for (const Root &root : retiredRoots) {
        retired.push_back(rootToJson(root));
    }
    // Paths serve as object keys here and for the files, so both start as objects: an empty map is
    // written as {} and passes the object check in fromJson.
    Json executableMap = Json::object();
    for (const auto &[path, stat] : executables) {
        executableMap[path] = statToJson(stat);
    }
    Json fileMap = Json::object();
    for (const auto &[path, entry] : files) {
        fileMap[path] = entryToJson(entry);
    }
    return {{"version", version},
            {"machine", machine},
            {"hasCompleteListing", hasCompleteListing},
            {"isFirstSyncDone", isFirstSyncDone},
            {"roots", rootList},
            {"executables", executableMap},
            {"files", fileMap},
            {"deniedFolders", Json(deniedFolders)},
            {"existingFolders", Json(existingFolders)},
            {"retiredRoots", retired}};
}

MirrorState MirrorState::fromJson(const Json &json) {
    MirrorState state;
    // The version is only read here. Comparing it with currentVersion is left to the caller, as
    // MirrorStateFile's load does.
    state.version = signedInteger(required(json, "version"));
    state.machine = text(required(json, "machine"));
    state.hasCompleteListing = boolean(required(json, "hasCompleteListing"));
    state.isFirstSyncDone = boolean(required(json, "isFirstSyncDone"));
    state.roots = rootsFromJson(required(json, "roots"));
    const Json &executables = required(json, "executables");
    if (!executables.is_object()) {
        throw std::invalid_argument("executables not an object");
    }
    for (const auto &[path, stat] : executables.items()) {
        state.executables[path] = statFromJson(stat);
    }
    const Json &files = required(json, "files");
    if (!files.is_object()) {
        throw std::invalid_argument("files not an object");
    }
    for (const auto &[path, entry] : files.items()) {
        state.files[path] = entryFromJson(entry);
    }
    // These two sets and the retired roots may be missing from the file and then stay empty, while
    // a missing key among those above rejects the whole state.
    state.deniedFolders = pathSet(optional(json, "deniedFolders"));
    state.existingFolders = pathSet(optional(json, "existingFolders"));
    if (const Json *retired = optional(json, "retiredRoots")) {
        state.retiredRoots = rootsFromJson(*retired);
    }
    return state;
}

} // namespace corvane::core
