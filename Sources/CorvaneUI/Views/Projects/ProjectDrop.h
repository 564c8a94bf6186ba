#pragma once

#include "model/SessionKey.h"

#include <string>
#include <string_view>
#include <vector>

class QMimeData;

namespace corvane::ui::ProjectDrop {

// The data type of a dragged session: a JSON object {"key": "<session key>"}, or an array of
// such objects when several sessions travel together.
inline constexpr std::string_view sessionTabMimeType = "application/x-corvane-session-tab";

// The valid session keys of a payload, in order; anything that does not parse is skipped.
std::vector<SessionKey> keys(std::string_view payload);
std::vector<SessionKey> keys(const QMimeData *data);
bool carriesSessions(const QMimeData *data);

} // namespace corvane::ui::ProjectDrop
