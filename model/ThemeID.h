#pragma once

#include "model/JsonFwd.h"
#include "model/Unicode.h"

#include <string>
#include <string_view>

namespace corvane {

// The identity of a terminal theme: "builtin.<name>" for the themes that ship with the
// application, "custom.<UUID>" for the user's own. Any text makes an id.
class ThemeID {
public:
    static constexpr std::string_view builtInPrefix = "builtin.";
    static constexpr std::string_view customPrefix = "custom.";

    explicit ThemeID(std::string rawValue) : rawValue_(std::move(rawValue)) {}

    static ThemeID builtIn(std::string_view name);
    // "custom." and a fresh random UUID in upper case.
    static ThemeID custom();

    const std::string &rawValue() const { return rawValue_; }
    const std::string &description() const { return rawValue_; }
    bool isBuiltIn() const { return rawValue_.starts_with(builtInPrefix); }

    bool operator==(const ThemeID &other) const {
        return unicode::canonicallyEqual(rawValue_, other.rawValue_);
    }

    Json toJson() const;
    static ThemeID fromJson(const Json &value);

private:
    std::string rawValue_;
};

} // namespace corvane

template <> struct std::hash<corvane::ThemeID> {
    std::size_t operator()(const corvane::ThemeID &id) const noexcept {
        return corvane::unicode::canonicalHash(id.rawValue());
    }
};
