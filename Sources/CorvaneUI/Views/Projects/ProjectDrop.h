#pragma once

#include "model/SessionKey.h"

#include <string_view>
#include <vector>

class QMimeData;

namespace corvane::ui::ProjectDrop {

// The sessions a drop on a project row carries (the dragged-session payload, DraggedTab), in
// order; a payload whose key does not parse gives none.
std::vector<SessionKey> keys(std::string_view payload);
std::vector<SessionKey> keys(const QMimeData *data);
bool carriesSessions(const QMimeData *data);

} // namespace corvane::ui::ProjectDrop
