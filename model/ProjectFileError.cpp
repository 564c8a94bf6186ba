/*
 * Builds the log text of a file error once, in the constructor, and defines when two errors are
 * equal and how they hash. One predicate decides which kinds carry a text, and the diagnostic, the
 * accessor and the hash all go by it. The factories in the header must keep to the same list,
 * since equality compares the stored text without asking the predicate.
 */
#include "model/ProjectFileError.h"

#include "model/FileValueHashing.h"

namespace corvane {

namespace {

const char *caseName(ProjectFileError::Kind kind) {
    using Kind = ProjectFileError::Kind;
    switch (kind) {
    case Kind::machineNotConnected:
        return "machineNotConnected";
    case Kind::machineUnreachable:
        return "machineUnreachable";
    case Kind::denied:
        return "denied";
    case Kind::notRegular:
        return "notRegular";
    case Kind::protected_:
        return "protected";
    case Kind::exists:
        return "exists";
    case Kind::corrupt:
        return "corrupt";
    case Kind::tooManyChannels:
        return "tooManyChannels";
    case Kind::readOnlyFileSystem:
        return "readOnlyFileSystem";
    case Kind::failed:
        return "failed";
    }
    // Reached only by a value outside the enumeration, as the switch names every kind.
    return "";
}

bool hasText(ProjectFileError::Kind kind) {
    using Kind = ProjectFileError::Kind;
    return kind == Kind::denied || kind == Kind::readOnlyFileSystem || kind == Kind::failed;
}

} // namespace

ProjectFileError::ProjectFileError(Kind kind, std::optional<MachineID> machine, std::string text)
    : kind_(kind), machine_(std::move(machine)), text_(std::move(text)) {
    // Kept as a member because what() hands out a pointer into it. `failed` with "disk full" gives
    // "project file error: failed (disk full)".
    diagnostic_ = std::string("project file error: ") + caseName(kind_);
    if (machine_)
        diagnostic_ += " (" + machine_->rawValue() + ")";
    if (hasText(kind_))
        diagnostic_ += " (" + text_ + ")";
}

std::optional<std::string> ProjectFileError::text() const {
    if (!hasText(kind_))
        return std::nullopt;
    return text_;
}

bool ProjectFileError::operator==(const ProjectFileError &other) const {
    return kind_ == other.kind_ && machine_ == other.machine_ &&
           unicode::canonicallyEqual(text_, other.text_);
}

} // namespace corvane

std::size_t std::hash<corvane::ProjectFileError>::operator()(
    const corvane::ProjectFileError &error) const noexcept {
    using namespace corvane;
    std::size_t seed = 0;
    hashCombine(seed, static_cast<int>(error.kind()));
    if (error.machine())
        hashCombine(seed, *error.machine());
    if (auto text = error.text())
        filevalues::combineText(seed, *text);
    return seed;
}
