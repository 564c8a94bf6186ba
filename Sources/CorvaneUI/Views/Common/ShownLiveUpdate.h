#pragma once

#include <functional>

class QWidget;

namespace corvane::ui::ShownLiveUpdate {

// LiveUpdate::bind for a view that need not be drawn while hidden: `render` runs now when `view`
// is visible and again after any observable value it read changes, but a change while the view
// is hidden waits and renders once when it is shown again. A view kept alive behind a closed
// window then does no layout at rest however often what it shows changes. For as long as `view`
// lives.
void bind(QWidget *view, std::function<void()> render);

} // namespace corvane::ui::ShownLiveUpdate
