#pragma once

#include "model/Date.h"
#include "model/SessionKey.h"

#include <string>

// Values nearly every interface test writes: a session's key from its text, a moment in seconds
// since the reference date.
namespace corvane::ui::testing {

inline SessionKey key(const std::string &text) {
    return *SessionKey::fromRawValue(text);
}

inline Date at(double seconds) {
    return date::fromSecondsSinceReferenceDate(seconds);
}

} // namespace corvane::ui::testing
