/*
 * Turns a command's captured bytes into text and hashes commands and their results for unordered
 * containers. Both hashes fold the fields one by one into a running seed, and byte buffers go
 * through one shared helper that hashes them in place.
 */
#include "model/Command.h"

#include "model/Hashing.h"
#include "model/Unicode.h"

#include <string_view>

namespace corvane {

namespace {

// Captured output can be any bytes, even a character cut in half, so it is repaired to valid UTF-8
// instead of being refused.
std::string decode(const Bytes &bytes) {
    return unicode::repairUtf8(
        std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

std::size_t hashBytes(const Bytes &bytes) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

} // namespace

std::string CommandResult::outputText() const {
    return decode(standardOutput);
}

std::string CommandResult::errorText() const {
    return decode(standardError);
}

} // namespace corvane

std::size_t
std::hash<corvane::Command>::operator()(const corvane::Command &command) const noexcept {
    using corvane::hashCombine;
    std::size_t seed = 0;
    hashCombine(seed, std::filesystem::hash_value(command.executable));
    // The count goes in before the elements, marking where the arguments end and the next fields
    // begin.
    hashCombine(seed, command.arguments.size());
    for (const auto &argument : command.arguments)
        hashCombine(seed, argument);
    // A 1 or 0 for presence keeps an absent directory apart from an empty path.
    hashCombine(seed, command.workingDirectory.has_value() ? 1 : 0);
    if (command.workingDirectory) {
        hashCombine(seed, std::filesystem::hash_value(*command.workingDirectory));
    }
    hashCombine(seed, command.environment.size());
    for (const auto &[name, value] : command.environment) {
        hashCombine(seed, name);
        hashCombine(seed, value);
    }
    hashCombine(seed, command.timeout.count());
    hashCombine(seed, command.outputLimit);
    hashCombine(seed, command.inheritsEnvironment);
    // Absent input adds only 0; present but empty input adds 1 and then the hash of no bytes.
    hashCombine(seed, command.standardInput.has_value() ? 1 : 0);
    if (command.standardInput)
        hashCombine(seed, corvane::hashBytes(*command.standardInput));
    hashCombine(seed, command.outputPace);
    hashCombine(seed, command.inputPace);
    return seed;
}

std::size_t
std::hash<corvane::CommandResult>::operator()(const corvane::CommandResult &result) const noexcept {
    using corvane::hashCombine;
    std::size_t seed = 0;
    hashCombine(seed, result.exitCode);
    hashCombine(seed, corvane::hashBytes(result.standardOutput));
    hashCombine(seed, corvane::hashBytes(result.standardError));
    hashCombine(seed, result.isTruncated);
    // A zero duration and no duration are different results, so presence is hashed first.
    hashCombine(seed, result.cpuTime.has_value() ? 1 : 0);
    if (result.cpuTime)
        hashCombine(seed, result.cpuTime->count());
    hashCombine(seed, result.outputSpan.has_value() ? 1 : 0);
    if (result.outputSpan)
        hashCombine(seed, result.outputSpan->count());
    return seed;
}
