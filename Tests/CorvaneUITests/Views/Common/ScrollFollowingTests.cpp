#include "CorvaneUI/Views/Common/ScrollFollowing.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

// The preview starts at its newest turn and stays there while its turns lay themselves out
// (wrapped lines grow after the first layout), so the last turn is never half out of view;
// once the person scrolls up it stays where they put it.
TEST(ScrollFollowing, StaysAtTheEndAsTheContentGrowsUntilThePersonScrolls) {
    QScrollArea area;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.resize(300, 200);
    ScrollFollowing::attach(area);
    auto add = [&] {
        layout->addWidget(new QLabel("a turn\nof two lines"));
        QApplication::processEvents();
    };
    area.show();
    for (int i = 0; i < 10; ++i)
        add();
    ScrollFollowing::follow(area);
    QScrollBar *bar = area.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    for (int i = 0; i < 5; ++i)
        add();
    EXPECT_EQ(bar->value(), bar->maximum()) << "grew while followed";

    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    const int kept = bar->value();
    add();
    EXPECT_EQ(bar->value(), kept) << "the person scrolled up";
    EXPECT_LT(bar->value(), bar->maximum());
}

} // namespace
} // namespace corvane::ui
