/*
 * Each accessor asks the variant for the one alternative that carries its answer and returns a
 * copy of the field, or an empty value when another alternative is held, so callers need not check
 * the state first. An absent version or searched path is therefore ambiguous: the alternative may
 * be held with that field unset.
 */
#include "model/ProviderAvailability.h"

namespace corvane {

ProviderCapabilities ProviderAvailability::capabilities() const {
    if (const auto *installed = std::get_if<Installed>(&value_))
        return installed->capabilities;
    return {};
}

std::optional<std::string> ProviderAvailability::version() const {
    if (const auto *installed = std::get_if<Installed>(&value_))
        return installed->version;
    return std::nullopt;
}

std::optional<std::filesystem::path> ProviderAvailability::executable() const {
    if (const auto *installed = std::get_if<Installed>(&value_))
        return installed->executable;
    return std::nullopt;
}

std::optional<std::string> ProviderAvailability::unusableReason() const {
    if (const auto *unusable = std::get_if<Unusable>(&value_))
        return unusable->reason;
    return std::nullopt;
}

std::optional<std::string> ProviderAvailability::searchedPath() const {
    if (const auto *missing = std::get_if<NotInstalled>(&value_))
        return missing->searchedPath;
    return std::nullopt;
}

} // namespace corvane
