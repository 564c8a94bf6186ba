#pragma once

namespace corvane::ui::SessionSwitcherAvailability {

// Whether the session switcher is built. Without it, its menu item is disabled, its toolbar
// button is absent and no text asks the user to press its key; the key itself stays the
// application's. The one switch for all of them.
inline constexpr bool built = true;

} // namespace corvane::ui::SessionSwitcherAvailability
