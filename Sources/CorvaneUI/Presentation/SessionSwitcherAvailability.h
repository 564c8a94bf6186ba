#pragma once

namespace corvane::ui::SessionSwitcherAvailability {

// Whether the session switcher is built. Until it is, its menu item is disabled, its toolbar
// button is absent and no text asks the user to press its key; the key itself stays the
// application's. The one switch for all of them: set it once the switcher works.
inline constexpr bool built = false;

} // namespace corvane::ui::SessionSwitcherAvailability
