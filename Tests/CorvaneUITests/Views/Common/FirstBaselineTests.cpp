#include "Views/Ink.h"

#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Views/Common/FirstBaseline.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

// What each kind of control draws: the baseline found is the row under the ink of a text whose
// letters all stand on it, in the control's own drawing.
TEST(FirstBaseline, IsWhereLabelsButtonsMenusAndChoicesDrawTheirText) {
    const QString flat = QStringLiteral("HELL");
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    auto *label = new QLabel(flat, &host);
    label->setContentsMargins(0, 5, 0, 0);
    auto *button = new QPushButton(flat, &host);
    auto *menu = new QComboBox(&host);
    menu->addItem(flat);
    auto *choice = new QRadioButton(flat, &host);
    auto *box = new QCheckBox(flat, &host);
    auto *nothing = new QFrame(&host);
    nothing->setFixedHeight(10);
    for (QWidget *each :
         std::initializer_list<QWidget *>{label, button, menu, choice, box, nothing})
        column->addWidget(each);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EventLoop::drain();

    struct Case {
        const char *name;
        QWidget *widget;
        // Where its text is drawn, away from frames, arrows and marks.
        QRect text;
    };
    const int advance = QFontMetrics(host.font()).horizontalAdvance(flat);
    const Case cases[] = {
        {"label", label, label->rect()},
        {"button", button, button->rect().adjusted(6, 4, -6, -4)},
        {"menu", menu, menu->rect().adjusted(6, 4, -26, -4)},
        {"radio button", choice, {}},
        {"check box", box, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage shot = c.widget->grab().toImage();
        QRect area = c.text;
        if (area.isNull()) {
            // After the mark: the text's columns are the last ones inked.
            const auto ink = testing::inkColumns(shot, shot.rect().adjusted(0, 2, 0, -2),
                                                 shot.pixel(shot.width() - 1, 1), 100);
            ASSERT_TRUE(ink);
            area = QRect(ink->second - advance + 3, 1, advance - 3, shot.height() - 2);
        }
        const QRgb ground = shot.pixel(area.right() - 1, area.top());
        const auto bands = testing::inkBands(shot, area, ground, 100);
        ASSERT_FALSE(bands.empty());
        EXPECT_EQ(FirstBaseline::of(*c.widget), bands.back().bottom + 1);
    }
    EXPECT_EQ(FirstBaseline::of(*nothing), std::nullopt) << "no text, no baseline";
    EXPECT_EQ(FirstBaseline::of(host), FirstBaseline::of(*label).value() + label->y())
        << "the first text of the children, where they stand";
}

} // namespace
} // namespace corvane::ui
