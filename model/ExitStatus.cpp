/*
 * Converts the way a process ended to and from JSON, and hashes it. One table links kinds and key
 * names in both directions, so a status is read by the key it was written under. Reading first
 * finds the single case key, then rebuilds the status through that kind's factory, which sets the
 * payload to 0 where the kind has none.
 */
#include "model/ExitStatus.h"

#include "model/Hashing.h"
#include "model/Json.h"

#include <array>
#include <string_view>
#include <utility>

namespace corvane {

namespace {

// A new kind needs an entry here and a case in fromJson; without the entry, caseName gives an
// empty key.
constexpr std::array caseNames{
    std::pair{ExitStatus::Kind::exited, std::string_view("exited")},
    std::pair{ExitStatus::Kind::signalled, std::string_view("signalled")},
    std::pair{ExitStatus::Kind::unknown, std::string_view("unknown")},
    std::pair{ExitStatus::Kind::connectionDropped, std::string_view("connectionDropped")},
    std::pair{ExitStatus::Kind::supportFolderRemoved, std::string_view("supportFolderRemoved")},
};

std::string caseName(ExitStatus::Kind kind) {
    for (const auto &[candidate, name] : caseNames) {
        if (candidate == kind)
            return std::string(name);
    }
    return {};
}

} // namespace

Json ExitStatus::toJson() const {
    // Kinds without a code or signal still write an empty object, because fromJson requires an
    // object under the key.
    Json payload = Json::object();
    if (kind_ == Kind::exited)
        payload["code"] = payload_;
    if (kind_ == Kind::signalled)
        payload["signal"] = payload_;
    Json result = Json::object();
    result[caseName(kind_)] = std::move(payload);
    return result;
}

ExitStatus ExitStatus::fromJson(const Json &value) {
    json::requireObject(value);
    const std::pair<Kind, std::string_view> *found = nullptr;
    int count = 0;
    for (const auto &entry : caseNames) {
        if (value.contains(std::string(entry.second))) {
            found = &entry;
            ++count;
        }
    }
    // An empty object counts 0 and one with both "exited" and "unknown" counts 2, so both are
    // refused. Past this test, found is set.
    if (count != 1) {
        throw DecodingError::typeMismatch("Invalid number of keys found, expected one.");
    }
    const Json &payload = json::requireObject(value.at(std::string(found->second)));
    switch (found->first) {
    case Kind::exited:
        return exited(json::int32(json::require(payload, "code")));
    case Kind::signalled:
        return signalled(json::int32(json::require(payload, "signal")));
    case Kind::unknown:
        return unknown();
    case Kind::connectionDropped:
        return connectionDropped();
    case Kind::supportFolderRemoved:
        return supportFolderRemoved();
    }
    // Reached only by a kind that is in the table but has no case above.
    throw DecodingError::corrupted("Unknown exit status.");
}

} // namespace corvane

std::size_t
std::hash<corvane::ExitStatus>::operator()(const corvane::ExitStatus &status) const noexcept {
    // The kind goes in first, so exit code 9 and signal 9 feed different values.
    std::size_t seed = corvane::hashValues(static_cast<int>(status.kind()));
    if (auto code = status.code())
        corvane::hashCombine(seed, *code);
    if (auto signal = status.signal())
        corvane::hashCombine(seed, *signal);
    return seed;
}
