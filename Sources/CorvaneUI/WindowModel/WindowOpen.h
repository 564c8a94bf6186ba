#pragma once

#include "model/SessionSummary.h"

namespace corvane::ui {

class AppModel;

// Makes a session the window's front tab: the one door that starting, resuming, stepping
// through tabs and opening by key all end in. A session another window shows is handed to that
// window; a session listed under another segment of its conversation replaces that entry.
// With `recordingOpen` the open is recorded in the store (a failure is logged, nothing else).
void openInWindow(AppModel &app, const SessionSummary &session, bool recordingOpen);

// Drops a session that may no longer be listed from the open list and the window's use order.
void pruneIfClosed(AppModel &app, const SessionKey &key);

// Takes every occurrence of the key out of the window's use order.
void removeFromUseOrder(AppModel &app, const SessionKey &key);

} // namespace corvane::ui
