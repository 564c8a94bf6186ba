/*
 * Lays a banner out in a real column widget at chosen widths and checks the rectangles that come
 * of it. A test presents a banner to BannerColumn, calls layOut so that the new width takes
 * effect, and only then reads places through in, words and buttons. Those places are all in the
 * column's coordinates, so words, buttons and banner can be compared directly. One test takes a
 * conflict through three widths; the other shows a sentence without buttons and then no banner.
 */
#include "CorvaneUI/Views/Files/EditorBannerView.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <sstream>

namespace corvane::ui {
namespace {

std::string placed(const QRect &place) {
    std::ostringstream out;
    out << place.width() << "x" << place.height() << " at (" << place.x() << ", " << place.y()
        << ")";
    return out.str();
}

// The banner in a column of the pane's kind, over what fills the rest.
struct BannerColumn {
    QWidget column;
    // The layout makes the banner a child of column, which deletes it; this pointer owns nothing.
    EditorBannerView *banner = new EditorBannerView;

    BannerColumn() {
        auto *stack = new QVBoxLayout(&column);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        stack->addWidget(banner);
        stack->addStretch(1);
        column.show();
    }
    void layOut(int width) {
        column.resize(width, 600);
        // A resize reaches nested layouts partly through posted events, so places read before
        // these are processed could still belong to the former width.
        QApplication::processEvents();
    }
    QRect in(const QWidget &widget) const {
        return QRect(widget.mapTo(&column, QPoint(0, 0)), widget.size());
    }
    const QLabel &words() const {
        // The sentence is told from other labels by its word wrap. Throwing when there is none
        // ends the test as a failure, where a reference could not stand for nothing.
        for (const QLabel *label : banner->findChildren<QLabel *>())
            if (label->wordWrap())
                return *label;
        throw std::logic_error("no words");
    }
    std::vector<QRect> buttons() const {
        std::vector<QRect> shown;
        // Hidden buttons are left out. The order is that of the child list, not of the places on
        // screen, and the stacked case below relies on it running from top to bottom.
        for (const QPushButton *button : banner->findChildren<QPushButton *>())
            if (button->isVisible())
                shown.push_back(in(*button));
        return shown;
    }
};

EditorBannerPresentation::Banner changedOnDisk() {
    return *EditorBannerPresentation::make(EditorBuffer::Conflict{bytes::fromText("theirs\n")},
                                           false, "notes.txt", std::nullopt, std::nullopt);
}

// The banner takes the first form that fits its width: one row; the words wrapped over a row of
// the buttons at the trailing edge; the words over the buttons stacked at the trailing edge. In
// each, the words are whole and no button lies over them.
TEST(EditorBannerView, TakesTheFirstFormThatFitsAndNeverCutsItsWords) {
    BannerColumn c;
    c.banner->present(changedOnDisk());
    enum class Form { oneRow, buttonsInARow, buttonsStacked };
    struct Case {
        int width;
        Form form;
    } cases[] = {
        {900, Form::oneRow},
        {340, Form::buttonsInARow},
        {150, Form::buttonsStacked},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.width);
        c.layOut(each.width);
        const QLabel &words = c.words();
        const QRect wordsPlace = c.in(words);
        const QRect bannerPlace = c.in(*c.banner);
        // heightForWidth is what the wrapped sentence needs at the width it was given; a label
        // lower than that would cut its last line.
        EXPECT_GE(words.height(), words.heightForWidth(words.width())) << placed(wordsPlace);
        EXPECT_TRUE(bannerPlace.contains(wordsPlace)) << placed(wordsPlace);
        const std::vector<QRect> buttons = c.buttons();
        ASSERT_EQ(buttons.size(), 3u);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const QRect &place = buttons[i];
            SCOPED_TRACE(placed(place));
            EXPECT_TRUE(bannerPlace.contains(place));
            EXPECT_FALSE(place.intersects(wordsPlace)) << "over the words " << placed(wordsPlace);
            switch (each.form) {
            case Form::oneRow:
                EXPECT_TRUE(place.center().y() >= wordsPlace.top() &&
                            place.center().y() <= wordsPlace.bottom())
                    << "beside the words " << placed(wordsPlace);
                break;
            case Form::buttonsInARow:
                EXPECT_GT(place.top(), wordsPlace.bottom());
                EXPECT_EQ(place.center().y(), buttons[0].center().y()) << "in one row";
                break;
            case Form::buttonsStacked:
                // The first button is held against the words, each later one against the button
                // before it.
                EXPECT_GT(place.top(), i == 0 ? wordsPlace.bottom() : buttons[i - 1].bottom());
                EXPECT_EQ(place.right(), buttons[0].right()) << "at the trailing edge";
                break;
            }
        }
        // QRect::right() is the last pixel inside, on both sides of the comparison, so the margin
        // is exactly 10: a banner 340 wide from x 0 ends at 339, and its last button must end at
        // 329.
        EXPECT_EQ(buttons.back().right() + 10, bannerPlace.right()) << "at the trailing edge";
    }
}

// A read-only reason has no buttons: its sentence wraps beside the lock; no banner at all shows
// nothing and takes no room, not even its divider's.
TEST(EditorBannerView, AReasonWrapsBesideItsSymbolAndNoBannerTakesNoRoom) {
    BannerColumn c;
    const std::string reason = "This file has a line too long to edit here; it is shown as it is, "
                               "and nothing can be typed into it.";
    c.banner->present(
        EditorBannerPresentation::make(std::nullopt, false, "wide.txt", reason, std::nullopt));
    c.layOut(220);
    const QLabel &words = c.words();
    EXPECT_EQ(words.text().toStdString(), reason);
    EXPECT_GT(words.height(), words.fontMetrics().height() * 2) << "wrapped over lines";
    EXPECT_GE(words.height(), words.heightForWidth(words.width()));
    EXPECT_TRUE(c.buttons().empty());

    c.banner->present(std::nullopt);
    c.layOut(220);
    EXPECT_TRUE(c.banner->isHidden());
    // Item 1 is the stretch under the banner. A hidden banner that still held room would push its
    // top below 0.
    EXPECT_EQ(c.column.layout()->itemAt(1)->geometry().top(), 0)
        << "what follows the banner starts at the column's top";
}

} // namespace
} // namespace corvane::ui
