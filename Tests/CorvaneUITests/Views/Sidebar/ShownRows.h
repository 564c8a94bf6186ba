#pragma once

#include "CorvaneUI/Views/Sidebar/SessionListView.h"

namespace corvane::ui {

// The rows the sidebar's list shows: the model its list view was given.
inline const KeyedListModel<SessionListItem> &shownRows(const SessionListView &view) {
    return dynamic_cast<const KeyedListModel<SessionListItem> &>(*view.list()->model());
}

} // namespace corvane::ui
