/*
 * Builds, words, compares, hashes and stores a notice about agent data that stopped matching. The
 * constructor splits a ProviderInstance into provider and machine, and instance() joins them again
 * for id(). toJson() and fromJson() are a pair that must agree on key names and on which fields
 * may be missing. Equality and hash cover the same eight fields, so a new field belongs in all
 * four.
 */
#include "model/FormatNotice.h"

#include "model/CanonicalText.h"
#include "model/Hashing.h"
#include "model/Json.h"
#include "model/RawValueJson.h"
#include "model/Unicode.h"

namespace corvane {

namespace {

using canonicalText::hashText;
using canonicalText::sameText;

// Leaves the key out when the text is absent, so that fromJson() finds nothing and gives back an
// absent value. An empty text is still written, which keeps the two apart.
void putText(Json &object, std::string_view key, const std::optional<std::string> &text) {
    if (text)
        object[std::string(key)] = *text;
}

} // namespace

FormatNotice::FormatNotice(const ProviderInstance &instance, Source source,
                           std::optional<std::string> version,
                           std::optional<std::string> installedVersion, std::string problem,
                           Date seenAt, std::optional<std::string> corvaneBuild)
    : provider(instance.provider), machine(instance.machine), source(source),
      version(std::move(version)), installedVersion(std::move(installedVersion)),
      problem(std::move(problem)), seenAt(seenAt), corvaneBuild(std::move(corvaneBuild)) {}

// Uses the source's raw value, so for register_ the id ends in ".register" with no underscore.
// Notices that differ only in problem or version share an id though they compare unequal.
std::string FormatNotice::id() const {
    return instance().description() + "." + std::string(rawValue(source));
}

// A present version wins over installedVersion even when it is empty. With version absent and
// installedVersion "2.1", the result is the display name followed by " 2.1".
std::string FormatNotice::cli() const {
    std::string text(displayName(provider));
    // Only absence hides the version: an empty one still gets its blank.
    if (auto shown = shownVersion())
        text += " " + *shown;
    return text;
}

// The returned view points at string literals, so it stays valid after the notice is gone. Only
// the register case depends on the provider.
std::string_view FormatNotice::consequence() const {
    switch (source) {
    case Source::register_:
        if (provider == ProviderID::codex) {
            return "A new Codex session may not find its conversation, and Resume may not notice "
                   "a copy running elsewhere.";
        }
        return "Sessions may not say whether they are working, waiting or need permission, a "
               "/clear may not be followed, and Resume may not notice a copy running elsewhere.";
    case Source::transcripts:
        return "New sessions may be missing their prompts, names or published pages, and search "
               "may not find them.";
    // Leaves the switch for the text below it, which gives the function a return on the path after
    // the switch.
    case Source::usageCheck:
        break;
    }
    return "Corvane has stopped asking it for the plan\u2019s usage, so the usage card is only as "
           "new as the last response one of its sessions received.";
}

bool FormatNotice::operator==(const FormatNotice &other) const {
    return provider == other.provider && machine == other.machine && source == other.source &&
           sameText(version, other.version) && sameText(installedVersion, other.installedVersion) &&
           unicode::canonicallyEqual(problem, other.problem) && seenAt == other.seenAt &&
           sameText(corvaneBuild, other.corvaneBuild);
}

Json FormatNotice::toJson() const {
    Json object = Json::object();
    object["provider"] = rawValueToJson(provider);
    if (machine)
        object["machine"] = machine->toJson();
    object["source"] = rawValueToJson(source);
    putText(object, "version", version);
    putText(object, "installedVersion", installedVersion);
    object["problem"] = problem;
    object["seenAt"] = date::toJson(seenAt);
    putText(object, "corvaneBuild", corvaneBuild);
    return object;
}

FormatNotice FormatNotice::fromJson(const Json &value) {
    json::requireObject(value);
    auto provider = rawValueFromJson<ProviderID>(json::require(value, "provider"));
    std::optional<MachineID> machine;
    if (const Json *text = json::optional(value, "machine"))
        machine = MachineID::fromJson(*text);
    auto source = rawValueFromJson<Source>(json::require(value, "source"));
    // Rejoins machine and provider because the constructor takes them as one instance; a missing
    // machine stays absent, meaning this computer.
    return FormatNotice(
        ProviderInstance{machine, provider}, source, json::optionalString(value, "version"),
        json::optionalString(value, "installedVersion"), json::requireString(value, "problem"),
        date::fromJson(json::require(value, "seenAt")),
        json::optionalString(value, "corvaneBuild"));
}

} // namespace corvane

std::size_t
std::hash<corvane::FormatNotice>::operator()(const corvane::FormatNotice &notice) const noexcept {
    using namespace corvane;
    std::size_t seed = 0;
    hashCombine(seed, notice.provider);
    hashCombine(seed, notice.machine);
    hashCombine(seed, notice.source);
    hashText(seed, notice.version);
    hashText(seed, notice.installedVersion);
    hashCombine(seed, unicode::canonicalHash(notice.problem));
    // The time is hashed as its tick count since the epoch; equal times have equal counts.
    hashCombine(seed, notice.seenAt.time_since_epoch().count());
    hashText(seed, notice.corvaneBuild);
    return seed;
}
