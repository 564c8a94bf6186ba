/*
 * Compares, hashes and converts to and from JSON the values that describe a file's state. Times
 * nest inside stamps and stats, so both reuse the JSON form and the hash of FileTime. FileStat
 * needs a handwritten equality because its link target compares as canonical text, and its hash
 * follows that rule. Reading JSON goes field by field and narrows the small unsigned fields only
 * after a range check.
 */
#include "model/FileStat.h"

#include "model/Hashing.h"
#include "model/Json.h"
#include "model/RawValueJson.h"
#include "model/Unicode.h"

#include <limits>

namespace corvane {

namespace {

// Reads the number at 64 bits first and narrows it only once it is known to fit. For a 16-bit
// field, 65535 passes, while 65536 throws instead of wrapping to 0.
template <typename T> T unsignedInRange(const Json &value, const char *typeName) {
    std::uint64_t wide = json::uint64(value);
    if (wide > std::numeric_limits<T>::max()) {
        throw DecodingError::corrupted("Number " + std::to_string(wide) + " does not fit in " +
                                       typeName + ".");
    }
    return static_cast<T>(wide);
}

} // namespace

Json FileTime::toJson() const {
    Json object = Json::object();
    object["seconds"] = seconds;
    object["nanoseconds"] = nanoseconds;
    return object;
}

FileTime FileTime::fromJson(const Json &value) {
    // Braced initialisation evaluates from left to right, so the seconds are read before the
    // nanoseconds.
    return {json::int64(json::require(value, "seconds")),
            json::int32(json::require(value, "nanoseconds"))};
}

Json FileStamp::toJson() const {
    Json object = Json::object();
    object["inode"] = inode;
    object["size"] = size;
    object["modified"] = modified.toJson();
    return object;
}

FileStamp FileStamp::fromJson(const Json &value) {
    return {json::uint64(json::require(value, "inode")), json::int64(json::require(value, "size")),
            FileTime::fromJson(json::require(value, "modified"))};
}

bool FileStat::operator==(const FileStat &other) const {
    // Presence is compared first, so a link never equals a non-link and both targets exist when
    // they are dereferenced. Two absent targets count as the same.
    bool sameTarget =
        symlinkTarget.has_value() == other.symlinkTarget.has_value() &&
        (!symlinkTarget || unicode::canonicallyEqual(*symlinkTarget, *other.symlinkTarget));
    return kind == other.kind && sameTarget && inode == other.inode && size == other.size &&
           modified == other.modified && mode == other.mode && linkCount == other.linkCount &&
           uid == other.uid && gid == other.gid && isWritable == other.isWritable;
}

Json FileStat::toJson() const {
    Json object = Json::object();
    object["kind"] = rawValueToJson(kind);
    json::putOptional(object, "symlinkTarget", symlinkTarget);
    object["inode"] = inode;
    object["size"] = size;
    object["modified"] = modified.toJson();
    object["mode"] = mode;
    object["linkCount"] = linkCount;
    object["uid"] = uid;
    object["gid"] = gid;
    object["isWritable"] = isWritable;
    return object;
}

FileStat FileStat::fromJson(const Json &value) {
    // Starts from the defaults and then assigns each field, so a field added to FileStat also
    // needs a line here and in toJson, or it silently keeps its default after a round trip.
    FileStat stat;
    stat.kind = rawValueFromJson<Kind>(json::require(value, "kind"));
    stat.symlinkTarget = json::optionalString(value, "symlinkTarget");
    stat.inode = json::uint64(json::require(value, "inode"));
    stat.size = json::int64(json::require(value, "size"));
    stat.modified = FileTime::fromJson(json::require(value, "modified"));
    stat.mode = unsignedInRange<std::uint16_t>(json::require(value, "mode"), "UInt16");
    stat.linkCount = json::int64(json::require(value, "linkCount"));
    stat.uid = unsignedInRange<std::uint32_t>(json::require(value, "uid"), "UInt32");
    stat.gid = unsignedInRange<std::uint32_t>(json::require(value, "gid"), "UInt32");
    stat.isWritable = json::boolean(json::require(value, "isWritable"));
    return stat;
}

} // namespace corvane

using namespace corvane;

std::size_t std::hash<FileTime>::operator()(const FileTime &time) const noexcept {
    return hashValues(time.seconds, time.nanoseconds);
}

std::size_t std::hash<FileStamp>::operator()(const FileStamp &stamp) const noexcept {
    // The time enters through the FileTime hash, so a change of one nanosecond feeds different
    // input.
    return hashValues(stamp.inode, stamp.size, stamp.modified);
}

std::size_t std::hash<FileStat>::operator()(const FileStat &stat) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, stat.kind);
    // The presence mark goes in before the text, so an absent target and an empty one feed
    // different input to the hash.
    hashCombine(seed, stat.symlinkTarget.has_value() ? 1 : 0);
    if (stat.symlinkTarget)
        hashCombine(seed, unicode::canonicalHash(*stat.symlinkTarget));
    hashCombine(seed, stat.inode);
    hashCombine(seed, stat.size);
    hashCombine(seed, stat.modified);
    hashCombine(seed, stat.mode);
    hashCombine(seed, stat.linkCount);
    hashCombine(seed, stat.uid);
    hashCombine(seed, stat.gid);
    hashCombine(seed, stat.isWritable);
    return seed;
}
