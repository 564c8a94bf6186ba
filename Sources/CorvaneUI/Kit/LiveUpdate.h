#pragma once

#include <functional>

class QObject;

namespace corvane::ui::LiveUpdate {

// Runs `render` now and again after any observable value it read changes, for as long as
// `owner` lives. Several changes in one turn render once.
void bind(QObject *owner, std::function<void()> render);

} // namespace corvane::ui::LiveUpdate
