#pragma once

#include <functional>

class QObject;

namespace corvane::ui::Tracking {

// Runs `compute` under a fresh read tracker and watches exactly the signals it read. On the
// first of them to fire, stops watching all and posts `onChange` with a queued call, so that
// several changes in one turn fold into one call. Nothing is posted when `compute` read
// nothing observable. With a guard, nothing runs once the guard is destroyed.
void run(const std::function<void()> &compute, std::function<void()> onChange,
         QObject *guard = nullptr);

// Delivers now the change calls posted for scopes guarded by `root` or by objects under it, and
// those they post in turn, instead of on a later turn: what `root` shows is then current before
// it is next drawn.
void deliverDue(QObject &root);

// How many change calls were delivered so far, of every scope: a view can tell whether anything
// was rendered since it last looked. Main thread.
unsigned long long deliveries();

} // namespace corvane::ui::Tracking
