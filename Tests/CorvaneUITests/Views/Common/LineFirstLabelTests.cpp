#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Views/Common/LineFirstLabel.h"

#include <QHBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

// A wrapped label beside a stretch, as the resume bar and the welcome pane's count stand: one
// line where the row is wide enough, wrapped to the row where it is not, never cut.
TEST(LineFirstLabel, TakesItsLineWhereTheRowHasRoomAndWrapsWhereItHasNot) {
    const QString text = QStringLiteral(
        "⚠ Claude Code was not found on the login shell's PATH (/usr/local/bin:/usr/bin); if it "
        "is installed, set where in Settings › Agents");
    struct Case {
        int rowWidth;
        bool oneLine;
    } cases[] = {{1600, true}, {320, false}};
    for (const Case &c : cases) {
        QWidget row;
        auto *layout = new QHBoxLayout(&row);
        auto *label = new LineFirstLabel(text);
        layout->addWidget(label);
        layout->addStretch(1);
        row.resize(c.rowWidth, row.heightForWidth(c.rowWidth));
        row.show();
        EventLoop::drain();
        const int line = label->fontMetrics().lineSpacing();
        EXPECT_LE(label->width(), c.rowWidth) << c.rowWidth;
        EXPECT_GE(label->height(), label->heightForWidth(label->width()))
            << c.rowWidth << ": cut";
        if (c.oneLine) {
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(text));
            EXPECT_LT(label->height(), 2 * line);
        } else {
            EXPECT_GE(label->height(), 2 * line) << "wrapped";
        }
    }
}

} // namespace
} // namespace corvane::ui
