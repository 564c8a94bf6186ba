#include "CorvaneUI/Views/Common/EmptyStateView.h"

#include "CorvaneUI/Kit/EventLoop.h"

#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

// Advice longer than a line wraps and shows whole in a wide pane, not cut after its first line.
TEST(EmptyStateView, LongAdviceShowsWhole) {
    EmptyStateView view;
    view.resize(1200, 700);
    view.set("exclamationmark.triangle", "The database could not be opened.",
             "Quit Corvane and open it again. If this keeps happening, the database file may be "
             "damaged.");
    view.show();
    EventLoop::drain();
    const QLabel *advice = view.descriptionLabel();
    const int lines = advice->height() / QFontMetrics(advice->font()).lineSpacing();
    EXPECT_GE(advice->height(), advice->heightForWidth(advice->width()));
    EXPECT_GE(lines, 2) << "wrapped onto a second line";
}

} // namespace
} // namespace corvane::ui
