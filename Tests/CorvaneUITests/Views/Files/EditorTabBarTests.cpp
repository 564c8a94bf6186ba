/*
 * Drives an EditorTabBar without an editor behind it and checks its tabs as the user and assistive
 * technology meet them. Bar sets up three tabs through setLook and records the indexes given to
 * onClose; tests then change looks, hover, send drag events or act through the accessibility
 * interfaces. What is only painted, such as the unsaved dot, the backgrounds and the drop frame,
 * is read from the pixels of a grabbed image. Geometry is checked against the bar's own constants
 * and the font in use, so the sums hold for other fonts.
 */
#include "CorvaneUI/Views/Common/OpenSessionMarks.h"
#include "CorvaneUI/Views/Files/EditorTabBar.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

namespace corvane::ui::testing {
namespace {

using Close = EditorTabPresentation::CloseArea;

// What follows a tab's name: its folder, then the close button or the unsaved dot.
QWidget *closeArea(const EditorTabBar &bar, int index) {
    // The style decides which side of a tab holds its close button, and tabButton finds nothing on
    // the other side, so the side is asked for and not assumed.
    const auto side = static_cast<QTabBar::ButtonPosition>(
        bar.style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, &bar));
    return bar.tabButton(index, side);
}

QToolButton *closeButton(const EditorTabBar &bar, int index) {
    QWidget *area = closeArea(bar, index);
    return area ? area->findChild<QToolButton *>() : nullptr;
}

// The folder text the tab shows after its name; empty for none.
QString folderShown(const EditorTabBar &bar, int index) {
    QWidget *area = closeArea(bar, index);
    const QLabel *folder = area ? area->findChild<QLabel *>() : nullptr;
    // isVisible is true only when the parents are shown as well, so this needs a bar that has been
    // shown; a label hidden for want of a folder counts as no text.
    return folder && folder->isVisible() ? folder->text() : QString();
}

// What the close area shows, as drawn: the button, a dot painted in the middle of the button's
// square (its middle unlike its corner), or nothing.
Close shownClose(const EditorTabBar &bar, int index) {
    QWidget *area = closeArea(bar, index);
    const QToolButton *button = closeButton(bar, index);
    if (!area || !button)
        return Close::nothing;
    // isVisibleTo asks whether the button would show if its area did, so the answer does not
    // depend on the bar being on screen.
    if (button->isVisibleTo(area))
        return Close::closeButton;
    // No child widget stands for the dot, so it has to be found in the picture. The button keeps
    // its geometry while hidden, which tells where the square is: a centre and a corner of the
    // same colour mean nothing was painted.
    const QImage drawn = area->grab().toImage();
    const QRect square = button->geometry();
    return drawn.pixelColor(square.center()) != drawn.pixelColor(square.topLeft()) ? Close::dot
                                                                                   : Close::nothing;
}

// The help text is derived from the name, "c.txt" giving "c.txt help", so a tooltip or description
// can be traced to its tab.
EditorTabBar::Look look(const char *name, bool front, bool dirty) {
    EditorTabBar::Look look;
    look.name = name;
    look.isFront = front;
    look.isDirty = dirty;
    look.help = QString(name) + " help";
    return look;
}

// Three tabs: the clean front one, a clean one and an unsaved one behind it.
struct Bar {
    EditorTabBar bar;
    std::vector<int> closed;
    Bar() {
        // The tabs are added before their looks are set, because setLook addresses a tab by its
        // index.
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            bar.addTab(name);
        bar.setLook(0, look("a.txt", true, false));
        bar.setLook(1, look("b.txt", false, false));
        bar.setLook(2, look("c.txt", false, true));
        // The callback holds this, so a Bar must not be copied or moved once built.
        bar.onClose = [this](int index) { closed.push_back(index); };
        bar.resize(600, 30);
        bar.show();
    }
    std::vector<Close> areas() const {
        return {shownClose(bar, 0), shownClose(bar, 1), shownClose(bar, 2)};
    }
};

TEST(EditorTabBar, ThePointerBringsTheCloseButtonAndLeavingBringsTheDotBack) {
    Bar b;
    EXPECT_EQ(b.areas(), (std::vector<Close>{Close::closeButton, Close::nothing, Close::dot}));
    // hover is called directly, so the test needs no real pointer. The unsaved tab gives up its
    // dot for the button, and the front tab keeps its own button throughout.
    b.bar.hover(b.bar.tabRect(2).center());
    EXPECT_EQ(b.areas(),
              (std::vector<Close>{Close::closeButton, Close::nothing, Close::closeButton}));
    b.bar.hover(b.bar.tabRect(1).center());
    EXPECT_EQ(b.areas(), (std::vector<Close>{Close::closeButton, Close::closeButton, Close::dot}));
    b.bar.unhover();
    EXPECT_EQ(b.areas(), (std::vector<Close>{Close::closeButton, Close::nothing, Close::dot}));

    // The shortcut is named on the front tab alone; the tabs behind it have the plain tooltip.
    EXPECT_EQ(closeButton(b.bar, 0)->toolTip(), "Close this file (Ctrl+Shift+W in the editor)");
    EXPECT_EQ(closeButton(b.bar, 1)->toolTip(), "Close this file");
    EXPECT_EQ(closeButton(b.bar, 2)->accessibleName(), "Close c.txt");
    EXPECT_EQ(b.bar.tabToolTip(2), "c.txt help");
}

TEST(EditorTabBar, ACloseButtonClosesItsOwnTabAfterTheTabsWereReordered) {
    Bar b;
    // The tab made first now stands at index 2. A button that remembered the index it was made
    // with would report 0.
    b.bar.moveTab(0, 2); // b, c, a
    b.bar.setLook(2, look("a.txt", true, false));
    closeButton(b.bar, 2)->click();
    EXPECT_EQ(b.closed, std::vector<int>{2});
    EXPECT_EQ(b.bar.tabText(2), "a.txt");
}

TEST(EditorTabBar, ALongNameGivesUpItsMiddle) {
    Bar b;
    // Eight times 17 characters and the 7 of "end.tsx" make 143, far more than the width bound is
    // meant to hold. Both ends are checked because the start tells the file and the end its type.
    const QString name = QString("a-very-long-name-").repeated(8) + "end.tsx";
    b.bar.setLook(1, look(name.toUtf8().constData(), false, false));
    const QString shown = b.bar.tabText(1);
    EXPECT_LE(b.bar.fontMetrics().horizontalAdvance(shown), EditorTabBar::nameWidth);
    EXPECT_TRUE(shown.startsWith("a-very") && shown.endsWith("end.tsx")) << shown.toStdString();
    EXPECT_EQ(b.bar.tabText(0), "a.txt") << "a short name stays whole";
}

TEST(EditorTabBar, AFolderAfterASharedNameKeepsItsEndInView) {
    Bar b;
    auto shared = look("b.txt", false, false);
    shared.folder = "src/";
    b.bar.setLook(1, shared);
    EXPECT_EQ(folderShown(b.bar, 1), "src/");
    // 155 characters, of which the last folder must stay readable: a folder is shortened from its
    // start, where a name is shortened in its middle.
    shared.folder = QString("deep/").repeated(30) + "last/";
    b.bar.setLook(1, shared);
    const QString shown = folderShown(b.bar, 1);
    EXPECT_TRUE(shown.endsWith("last/")) << shown.toStdString();
    EXPECT_LE(b.bar.fontMetrics().horizontalAdvance(shown), EditorTabBar::folderWidth + 2);
    shared.folder.clear();
    b.bar.setLook(1, shared);
    // The label from the former look must not linger once the folder is cleared.
    EXPECT_TRUE(folderShown(b.bar, 1).isEmpty());
}

TEST(EditorTabBar, FilesDraggedOverATabFrameItAndDroppedOpenThere) {
    Bar b;
    std::vector<std::pair<int, std::vector<std::filesystem::path>>> dropped;
    bool takes = true;
    // Captured by reference, so setting takes to false further down changes the bar's answer
    // without a new callback.
    b.bar.takesFiles = [&] { return takes; };
    b.bar.onDropFiles = [&](int index, std::vector<std::filesystem::path> files) {
        dropped.emplace_back(index, std::move(files));
    };
    QMimeData files;
    // One local file, with a space in its name, and one web address: the drag is accepted for the
    // first, and the drop must hand over that one alone.
    files.setUrls({QUrl::fromLocalFile("/work/a b.txt"), QUrl("https://example.org/x")});
    const QPointF over = b.bar.tabRect(1).center();

    QDragEnterEvent enter(over.toPoint(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&b.bar, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(b.bar.dropTarget(), 1);
    QDragLeaveEvent leave;
    QApplication::sendEvent(&b.bar, &leave);
    EXPECT_EQ(b.bar.dropTarget(), -1) << "the frame goes with the drag";

    // The leave ended the first drag, so the drop needs an enter of its own before it, as Qt would
    // deliver them.
    QDragEnterEvent again(over.toPoint(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&b.bar, &again);
    QDropEvent drop(over, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&b.bar, &drop);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].first, 1);
    EXPECT_EQ(dropped[0].second, std::vector<std::filesystem::path>{"/work/a b.txt"})
        << "only files of this computer";

    // Text that looks like a path is not a file: without file URLs the drag is refused even while
    // takes is still true.
    QMimeData text;
    text.setText("/srv/a.c");
    QDragEnterEvent plain(over.toPoint(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&b.bar, &plain);
    EXPECT_FALSE(plain.isAccepted());
    takes = false;
    QDragEnterEvent refused(over.toPoint(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&b.bar, &refused);
    EXPECT_FALSE(refused.isAccepted()) << "a root on another computer takes none";
}

TEST(EditorTabBar, AssistiveTechnologySeesEachTabWithItsLabelStateAndActions) {
    Bar b;
    auto labelled = look("c.txt", false, true);
    labelled.accessibleName = "c.txt, unsaved changes";
    b.bar.setLook(2, labelled);
    // Spies on the bar's own click signal, so that a press made through accessibility can be
    // compared with a real click.
    QSignalSpy pressed(&b.bar, &QTabBar::tabBarClicked);

    QAccessibleInterface *strip = QAccessible::queryAccessibleInterface(&b.bar);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->role(), QAccessible::PageTabList);
    // At least three, not exactly: the strip may have other children, and the first three are
    // taken as the tabs.
    ASSERT_GE(strip->childCount(), 3);
    std::vector<QAccessibleInterface *> tabs;
    for (int index = 0; index < 3; ++index) {
        QAccessibleInterface *tab = strip->child(index);
        ASSERT_TRUE(tab);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->parent(), strip);
        EXPECT_EQ(strip->indexOfChild(tab), index);
        // The pointers collected here are used until the end of the test, also after looks change
        // and a tab is removed, so a new interface on each call would break what follows.
        EXPECT_EQ(strip->child(index), tab) << "one interface per tab, kept";
        tabs.push_back(tab);
    }
    EXPECT_EQ(tabs[2]->text(QAccessible::Name), "c.txt, unsaved changes");
    EXPECT_EQ(tabs[1]->text(QAccessible::Name), "b.txt") << "without a label, the name";
    EXPECT_EQ(tabs[2]->text(QAccessible::Description), "c.txt help");
    EXPECT_EQ(tabs[1]->rect().size(), b.bar.tabRect(1).size());
    // childAt takes screen coordinates, so the tab's middle is mapped from the bar first.
    const QPoint middle = b.bar.mapToGlobal(b.bar.tabRect(1).center());
    EXPECT_EQ(strip->childAt(middle.x(), middle.y()), tabs[1]);

    // Only the front tab carries the selected state; it moves with the front.
    EXPECT_TRUE(tabs[0]->state().selected);
    EXPECT_FALSE(tabs[1]->state().selected);
    EXPECT_TRUE(tabs[1]->state().selectable);
    // The old front tab is cleared before the new one is set, so two tabs are never marked as
    // front together.
    b.bar.setLook(0, look("a.txt", false, false));
    b.bar.setLook(1, look("b.txt", true, false));
    EXPECT_FALSE(tabs[0]->state().selected);
    EXPECT_TRUE(tabs[1]->state().selected);

    QAccessibleActionInterface *actions = tabs[2]->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->actionNames(),
              (QStringList{QAccessibleActionInterface::pressAction(), "Close"}));
    EXPECT_EQ(actions->localizedActionName("Close"), "Close");
    actions->doAction("Close");
    EXPECT_EQ(b.closed, std::vector<int>{2}) << "closes its own tab, as the close button does";
    tabs[1]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(pressed.count(), 1) << "selects as a click does";
    EXPECT_EQ(pressed.front().front().toInt(), 1);

    b.bar.removeTab(2);
    // The interface outlives its tab and must say that it is invalid. Acting on it does nothing:
    // closed still holds the single 2 from before the removal.
    EXPECT_FALSE(tabs[2]->isValid()) << "a tab gone is no tab to act on";
    tabs[2]->actionInterface()->doAction("Close");
    EXPECT_EQ(b.closed, std::vector<int>{2});
}

TEST(EditorTabBar, TabsAreSizedByTheirTextsWithTheirBackgroundsApart) {
    Bar b;
    auto shared = look("b.txt", false, false);
    shared.folder = "src/";
    b.bar.setLook(1, shared);
    const QFontMetricsF metrics(b.bar.font());
    // A text's width rounded up, plus 1, but no more than the bound: an advance of 30.2 gives 32,
    // or 20 where the bound is 20.
    const auto bounded = [&](const QString &text, int bound) {
        return std::min(static_cast<int>(std::ceil(metrics.horizontalAdvance(text))) + 1, bound);
    };
    const int name = bounded("a.txt", EditorTabBar::nameWidth);
    // The first tab: the strip's padding, then the tab's own padding, icon, name, close area.
    EXPECT_EQ(b.bar.tabRect(0).width(), EditorTabBar::stripPadding + 7 + 14 + 5 + name + 3 + 14 +
                                            3 + EditorTabBar::tabSpacing / 2);
    EXPECT_EQ(b.bar.tabRect(0).height(), EditorTabBar::stripHeight);
    // A tab with a folder: name, folder and close area in a row.
    const int folder = bounded("src/", EditorTabBar::folderWidth);
    // An inner tab has half the spacing on each side, so one whole spacing, where the first has
    // the strip's padding on its left. The fixed parts add up to 51 beside the name, the folder
    // and the spacing.
    EXPECT_EQ(b.bar.tabRect(1).width(), EditorTabBar::tabSpacing + 7 + 14 + 5 +
                                            bounded("b.txt", EditorTabBar::nameWidth) + 5 + folder +
                                            3 + 14 + 3);

    for (int index = 0; index < 3; ++index) {
        const QRectF shape = b.bar.background(index);
        // The taller of the 14 point icon and the line of text, plus 4: a font 17 high gives 21, a
        // font 10 high gives 18.
        EXPECT_EQ(shape.height(), std::max(14, b.bar.fontMetrics().height()) + 4);
        // The button's geometry is relative to its close area. Adding the area's position brings
        // it into the bar's coordinates, in which background answers.
        const QRectF close =
            QRectF(closeButton(b.bar, index)
                       ->geometry()
                       .translated(closeButton(b.bar, index)->parentWidget()->pos()));
        EXPECT_EQ(close.size(), QSizeF(14, 14));
        EXPECT_NEAR(close.right(), shape.right() - 3, 1) << "3 points before the edge";
        EXPECT_NEAR(close.center().y(), shape.center().y(), 1);
    }
    EXPECT_DOUBLE_EQ(b.bar.background(0).left(), EditorTabBar::stripPadding);
    EXPECT_DOUBLE_EQ(b.bar.background(1).left() - b.bar.background(0).right(),
                     EditorTabBar::tabSpacing);
    // tabRect is a QRect, whose right() is the last pixel inside, while the background is a
    // QRectF, whose right() is the edge itself; the 1 makes the two comparable.
    EXPECT_DOUBLE_EQ(b.bar.tabRect(2).right() + 1 - b.bar.background(2).right(),
                     EditorTabBar::stripPadding);
}

// What the bar paints, read back from a picture of it.
struct Picture {
    QImage image;
    explicit Picture(EditorTabBar &bar) : image(bar.grab().toImage()) {}
    // Rounding down picks the pixel that contains the point, so left + 0.5 is the first pixel
    // inside an edge.
    QColor at(double x, double y) const {
        return image.pixelColor(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
    }
};

// Compares the three colour channels one by one and leaves out alpha. The tolerance allows for
// blending: 200 and 212 are near at 12, 200 and 213 are not.
bool near(const QColor &one, const QColor &other, int tolerance = 12) {
    return std::abs(one.red() - other.red()) <= tolerance &&
           std::abs(one.green() - other.green()) <= tolerance &&
           std::abs(one.blue() - other.blue()) <= tolerance;
}

TEST(EditorTabBar, TabsStandOnRoundedBackgroundsTheFrontOneInTheThemesAccent) {
    Bar b;
    b.bar.setTheme(TerminalTheme::corvaneLight());
    const Picture picture(b.bar);
    const QRectF front = b.bar.background(0);
    const QRectF plain = b.bar.background(1);
    // The strip's own colour, taken just left of the second tab's background; the corner checks
    // below compare with it.
    const QColor ground = picture.at(plain.left() - 2, plain.center().y());

    // Every tab's corner is cut round; its side is filled.
    for (const QRectF &shape : {front, plain}) {
        EXPECT_TRUE(near(picture.at(shape.left() + 0.5, shape.top() + 0.5), ground, 6));
        EXPECT_TRUE(near(picture.at(shape.right() - 0.5, shape.bottom() - 0.5), ground, 6));
        // The tolerance is small here, so that even a faint fill counts as different from the
        // strip.
        EXPECT_FALSE(near(picture.at(shape.left() + 1.5, shape.center().y()), ground, 2));
    }
    // The front tab is tinted with the accent and marked along its bottom edge.
    const InFrontHighlight highlight = InFrontHighlight::make(
        TerminalTheme::corvaneLight(), InFrontHighlight::Edge::bottom, 5, false);
    const QRectF mark = highlight.markRect(front);
    // The mark's place and colour come from the same highlight the theme yields, so the check
    // follows the theme and not a fixed colour.
    EXPECT_TRUE(near(picture.at(mark.center().x(), mark.center().y()),
                     QColor(highlight.mark.red, highlight.mark.green, highlight.mark.blue)))
        << picture.at(mark.center().x(), mark.center().y()).name().toStdString();
    // Both samples lie equally far inside their tabs, so a difference between them comes from the
    // tint and not from the border.
    const QColor tint = picture.at(front.left() + 2.5, front.center().y());
    const QColor fill = picture.at(plain.left() + 2.5, plain.center().y());
    EXPECT_FALSE(near(tint, fill, 4)) << "the front tab stands out from the others";

    // Files dragged over a tab frame it in the accent colour, inside its border.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/work/a.txt")});
    b.bar.takesFiles = [] { return true; };
    // Nothing is dropped in this test; the enter event alone brings the frame.
    b.bar.onDropFiles = [](int, std::vector<std::filesystem::path>) {};
    QDragEnterEvent enter(b.bar.tabRect(1).center(), Qt::CopyAction, &files, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&b.bar, &enter);
    const Picture framed(b.bar);
    EXPECT_TRUE(near(framed.at(plain.left() + 1, plain.center().y()),
                     b.bar.palette().color(QPalette::Highlight), 24));
    EXPECT_TRUE(near(framed.at(plain.left() + 0.5, plain.top() + 0.5), ground, 6))
        << "the frame follows the rounded corners";
}

// File names are shown as written: an ampersand is no shortcut, a tag no markup.
TEST(EditorTabBar, NamesAndTooltipsAreShownAsWritten) {
    Bar b;
    b.bar.setLook(1, look("R&D notes.md", false, false));
    EXPECT_EQ(b.bar.name(1), "R&D notes.md");
    // An ampersand left as it is would make Alt+D a shortcut of this tab; name gives the text back
    // without whatever tabText needs to prevent that.
    EXPECT_TRUE(QKeySequence::mnemonic(b.bar.tabText(1)).isEmpty())
        << "Alt+D does not select the tab";
    QAccessibleInterface *tab = QAccessible::queryAccessibleInterface(&b.bar)->child(1);
    EXPECT_EQ(tab->text(QAccessible::Name), "R&D notes.md");

    // A tag with a line break, an entity, and a plain path: markup characters must survive as
    // text, and a path without them must stay unchanged too.
    for (const QString &help : {QString("/work/<b>x</b>.txt\nUnsaved changes"),
                                QString("/work/a &lt; b.txt"), QString("/work/plain.txt")}) {
        auto tagged = look("x.txt", false, false);
        tagged.help = help;
        b.bar.setLook(2, tagged);
        QTextDocument shown;
        // Qt tooltips make the same guess between rich and plain text, so the test reads the
        // string as a tooltip would. Whichever way it falls, the text that comes out must equal
        // the help put in, line break included.
        if (Qt::mightBeRichText(b.bar.tabToolTip(2)))
            shown.setHtml(b.bar.tabToolTip(2));
        else
            shown.setPlainText(b.bar.tabToolTip(2));
        EXPECT_EQ(shown.toPlainText(), help);
    }
}

} // namespace
} // namespace corvane::ui::testing
