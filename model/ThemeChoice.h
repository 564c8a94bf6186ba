#pragma once

#include "model/JsonFwd.h"
#include "model/ThemeID.h"

#include <functional>
#include <variant>

namespace corvane {

// The application-wide theme setting: one theme per system appearance, or one theme always.
class ThemeChoice {
public:
    struct MatchSystem {
        ThemeID dark;
        ThemeID light;
        bool operator==(const MatchSystem &) const = default;
    };
    struct Fixed {
        ThemeID id;
        bool operator==(const Fixed &) const = default;
    };
    using Value = std::variant<MatchSystem, Fixed>;

    explicit ThemeChoice(Value value) : value_(std::move(value)) {}

    static ThemeChoice matchSystem(ThemeID dark, ThemeID light) {
        return ThemeChoice(MatchSystem{std::move(dark), std::move(light)});
    }
    static ThemeChoice fixed(ThemeID id) { return ThemeChoice(Fixed{std::move(id)}); }
    // The built-in dark and light themes, following the system appearance.
    static ThemeChoice systemDefault();

    const Value &value() const { return value_; }

    bool operator==(const ThemeChoice &) const = default;

    // {"matchSystem":{"dark":…,"light":…}} or {"fixed":{"_0":…}}.
    Json toJson() const;
    // Exactly one of the two case keys must be present; other keys are ignored.
    static ThemeChoice fromJson(const Json &value);

private:
    Value value_;
};

} // namespace corvane

template <> struct std::hash<corvane::ThemeChoice> {
    std::size_t operator()(const corvane::ThemeChoice &choice) const noexcept;
};
