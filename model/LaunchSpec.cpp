/*
 * Builds the placeholder text for support files and hashes launch specifications together with
 * those files. Each variable-length collection enters the hash as its count followed by its
 * entries, which marks where one ends and the next begins.
 */
#include "model/LaunchSpec.h"

#include "model/Hashing.h"

namespace corvane {

std::string LaunchSpec::supportFilePlaceholder(std::string_view name) {
    // The name "settings.json" gives "{{corvane:file:settings.json}}".
    return "{{corvane:file:" + std::string(name) + "}}";
}

} // namespace corvane

using corvane::hashCombine;

std::size_t
std::hash<corvane::SupportFile>::operator()(const corvane::SupportFile &file) const noexcept {
    std::size_t seed = corvane::hashValues(file.name);
    // The length is passed explicitly, so zero bytes inside the contents are hashed like any
    // others.
    hashCombine(seed, std::string_view(reinterpret_cast<const char *>(file.contents.data()),
                                       file.contents.size()));
    return seed;
}

std::size_t
std::hash<corvane::LaunchSpec>::operator()(const corvane::LaunchSpec &spec) const noexcept {
    std::size_t seed = std::filesystem::hash_value(spec.executable());
    hashCombine(seed, spec.arguments().size());
    for (const auto &argument : spec.arguments())
        hashCombine(seed, argument);
    hashCombine(seed, std::filesystem::hash_value(spec.workingDirectory()));
    // The map keeps its entries sorted, so the order they were given in cannot show here.
    hashCombine(seed, spec.environment().size());
    for (const auto &[name, value] : spec.environment()) {
        hashCombine(seed, name);
        hashCombine(seed, value);
    }
    hashCombine(seed, spec.supportFiles().size());
    for (const auto &file : spec.supportFiles())
        hashCombine(seed, file);
    hashCombine(seed, spec.remoteControlName());
    // This field is publicly writable and part of the hash, so it must be set before the
    // specification becomes a key in an unordered container.
    hashCombine(seed, spec.rejoinedEntry);
    return seed;
}
