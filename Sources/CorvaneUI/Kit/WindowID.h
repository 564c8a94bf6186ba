#pragma once

#include "model/JsonFwd.h"
#include "model/SessionKey.h"
#include "model/Uuid.h"

#include <cstddef>
#include <optional>
#include <string>

namespace corvane::ui {

// The identity of one main window: the primary window's is fixed, every other window draws a
// fresh UUID and remembers the session it was opened for.
struct WindowID {
    Uuid id;
    // The key text of the session the window was opened for; absent for the primary window.
    std::optional<std::string> opening;

    static WindowID primary();
    // A new window for the session, with a freshly drawn identity.
    static WindowID openingFor(const SessionKey &key);

    bool isPrimary() const { return *this == primary(); }
    // The session the window was opened for, when its text still parses as a key.
    std::optional<SessionKey> openingKey() const;

    bool operator==(const WindowID &) const = default;

    // {"id":"<UPPER-CASE UUID>","opening":"<key>"}, "opening" left out when absent.
    Json toJson() const;
    // A missing "id" draws a fresh one and a missing "opening" is absent; a present value of
    // the wrong kind throws DecodingError.
    static WindowID fromJson(const Json &value);
};

} // namespace corvane::ui

template <> struct std::hash<corvane::ui::WindowID> {
    std::size_t operator()(const corvane::ui::WindowID &window) const noexcept;
};
