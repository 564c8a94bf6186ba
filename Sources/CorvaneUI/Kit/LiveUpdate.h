#pragma once

#include <functional>

class QObject;

namespace corvane::ui::LiveUpdate {

// Runs `render` now and again after any observable value it read changes, for as long as
// `owner` lives. Several changes in one turn render once.
void bind(QObject *owner, std::function<void()> render);

// Runs now the renders that wait for a later turn, of every binding owned by `root` or by an
// object under it, and the renders they cause in turn: what comes into view under `root` is then
// drawn complete from its first frame.
void renderDue(QObject &root);

} // namespace corvane::ui::LiveUpdate
