#include "CorvaneUI/Kit/SpinnerDrawing.h"
#include "CorvaneUI/Views/Common/BusySpinner.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

namespace corvane::ui {
namespace {

bool turning(QObject &spinner) {
    return !QAbstractEventDispatcher::instance()->registeredTimers(&spinner).isEmpty();
}

// A spinner costs nothing while it cannot be seen: its timer runs only while it is on screen,
// whether it or its window is the one hidden, and one never shown never starts one.
TEST(BusySpinner, TurnsOnlyWhileItIsOnScreen) {
    QWidget window;
    auto *spinner = new BusySpinner(QStringLiteral("Starting a terminal"));
    auto *never = new BusySpinner;
    never->hide();
    auto *column = new QVBoxLayout(&window);
    column->addWidget(spinner);
    column->addWidget(never);
    EXPECT_FALSE(turning(*spinner)) << "its window is not shown yet";

    window.show();
    EXPECT_TRUE(turning(*spinner));
    EXPECT_FALSE(turning(*never)) << "hidden before its window showed";

    spinner->hide();
    EXPECT_FALSE(turning(*spinner)) << "hidden itself";
    spinner->show();
    EXPECT_TRUE(turning(*spinner));

    window.hide();
    EXPECT_FALSE(turning(*spinner)) << "hidden with its window";
    window.show();
    EXPECT_TRUE(turning(*spinner));
    EXPECT_FALSE(turning(*never));
}

// The spinner is a small ring in the palette's text colour with a part of it drawn stronger,
// that part going round as time passes: not a block filled in the selection colour. It is told
// to assistive technology as a progress indicator with its name.
TEST(BusySpinner, IsARingInItsTextColourWhoseArcGoesRound) {
    BusySpinner spinner(QStringLiteral("Loading"));
    QPalette palette = spinner.palette();
    const QColor ink(0x20, 0x60, 0x10);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Highlight, QColor(0x00, 0x00, 0xff));
    spinner.setPalette(palette);
    EXPECT_EQ(spinner.size(), QSize(SpinnerDrawing::side, SpinnerDrawing::side));

    QImage drawn(spinner.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    spinner.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    drawn = drawn.convertToFormat(QImage::Format_ARGB32);
    const int middle = SpinnerDrawing::side / 2;
    EXPECT_EQ(qAlpha(drawn.pixel(middle, middle)), 0) << "hollow in the middle";
    EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0) << "round: its corners stay clear";
    int inked = 0;
    int otherColour = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb seen = drawn.pixel(x, y);
            // Faint edge pixels carry too little of their colour to tell it.
            if (qAlpha(seen) < 32)
                continue;
            ++inked;
            if (std::abs(qRed(seen) - ink.red()) > 6 || std::abs(qGreen(seen) - ink.green()) > 6 ||
                std::abs(qBlue(seen) - ink.blue()) > 6)
                ++otherColour;
        }
    EXPECT_GT(inked, 0);
    EXPECT_EQ(otherColour, 0) << "drawn in the text colour alone";

    // Where the arc stands: a quarter turn later it stands a quarter round further, clockwise.
    auto arcAt = [](double turn) {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        SpinnerDrawing::paint(painter, QRectF(0, 0, 40, 40), Qt::black, turn);
        painter.end();
        // The strongest of the points at twelve, three, six and nine o'clock.
        const QPoint points[] = {{20, 2}, {37, 20}, {20, 37}, {2, 20}};
        int strongest = 0;
        for (int i = 1; i < 4; ++i)
            if (qAlpha(image.pixel(points[i])) > qAlpha(image.pixel(points[strongest])))
                strongest = i;
        return strongest;
    };
    const std::pair<double, int> stands[] = {{0, 0}, {0.25, 1}, {0.5, 2}, {0.75, 3}, {1.0, 0}};
    for (const auto &[turn, at] : stands)
        EXPECT_EQ(arcAt(turn), at) << "turn " << turn;
    EXPECT_EQ(SpinnerDrawing::turnAfter(SpinnerDrawing::turnMilliseconds / 4), 0.25);
    EXPECT_EQ(SpinnerDrawing::turnAfter(SpinnerDrawing::turnMilliseconds * 3), 0);

    QAccessibleInterface *told = QAccessible::queryAccessibleInterface(&spinner);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->role(), QAccessible::ProgressBar);
    EXPECT_EQ(told->text(QAccessible::Name).toStdString(), "Loading");
}

} // namespace
} // namespace corvane::ui
