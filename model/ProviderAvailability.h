#pragma once

#include "model/ProviderCapabilities.h"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace corvane {

// The result of probing an agent program: installed (with what it can do), not installed, or
// found but unusable with a sentence saying why.
class ProviderAvailability {
public:
    struct Installed {
        std::filesystem::path executable;
        std::optional<std::string> version;
        ProviderCapabilities capabilities;
        bool operator==(const Installed &) const = default;
    };
    struct NotInstalled {
        // The search path that was looked along ("/usr/bin:/bin"); absent when none was, as
        // for a program the user chose that is not there.
        std::optional<std::string> searchedPath;
        bool operator==(const NotInstalled &) const = default;
    };
    struct Unusable {
        std::string reason;
        bool operator==(const Unusable &) const = default;
    };

    static ProviderAvailability installed(std::filesystem::path executable,
                                          std::optional<std::string> version,
                                          ProviderCapabilities capabilities) {
        return ProviderAvailability(
            Installed{std::move(executable), std::move(version), capabilities});
    }
    static ProviderAvailability notInstalled(std::optional<std::string> searchedPath = {}) {
        return ProviderAvailability(NotInstalled{std::move(searchedPath)});
    }
    static ProviderAvailability unusable(std::string reason) {
        return ProviderAvailability(Unusable{std::move(reason)});
    }

    const std::variant<Installed, NotInstalled, Unusable> &value() const { return value_; }
    bool isInstalled() const { return std::holds_alternative<Installed>(value_); }
    // Each answers for `installed` only: empty or absent for the other cases.
    ProviderCapabilities capabilities() const;
    std::optional<std::string> version() const;
    std::optional<std::filesystem::path> executable() const;
    // The reason of an unusable program.
    std::optional<std::string> unusableReason() const;
    // The search path a program that was not found was looked for along.
    std::optional<std::string> searchedPath() const;

    bool operator==(const ProviderAvailability &) const = default;

private:
    explicit ProviderAvailability(std::variant<Installed, NotInstalled, Unusable> value)
        : value_(std::move(value)) {}
    std::variant<Installed, NotInstalled, Unusable> value_;
};

} // namespace corvane
