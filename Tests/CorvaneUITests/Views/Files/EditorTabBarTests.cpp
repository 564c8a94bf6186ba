#include "CorvaneUI/Views/Files/EditorTabBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

namespace corvane::ui::testing {
namespace {

using Close = EditorTabPresentation::CloseArea;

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
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            bar.addTab(name);
        bar.setLook(0, look("a.txt", true, false));
        bar.setLook(1, look("b.txt", false, false));
        bar.setLook(2, look("c.txt", false, true));
        bar.onClose = [this](int index) { closed.push_back(index); };
        bar.resize(600, 30);
        bar.show();
    }
    std::vector<Close> areas() const {
        return {bar.closeArea(0), bar.closeArea(1), bar.closeArea(2)};
    }
};

TEST(EditorTabBar, ThePointerBringsTheCloseButtonAndLeavingBringsTheDotBack) {
    Bar b;
    EXPECT_EQ(b.areas(), (std::vector<Close>{Close::closeButton, Close::nothing, Close::dot}));
    b.bar.hover(b.bar.tabRect(2).center());
    EXPECT_EQ(b.areas(),
              (std::vector<Close>{Close::closeButton, Close::nothing, Close::closeButton}));
    b.bar.hover(b.bar.tabRect(1).center());
    EXPECT_EQ(b.areas(), (std::vector<Close>{Close::closeButton, Close::closeButton, Close::dot}));
    b.bar.unhover();
    EXPECT_EQ(b.areas(), (std::vector<Close>{Close::closeButton, Close::nothing, Close::dot}));

    EXPECT_EQ(b.bar.closeButton(0)->toolTip(), "Close this file (Ctrl+Shift+W in the editor)");
    EXPECT_EQ(b.bar.closeButton(1)->toolTip(), "Close this file");
    EXPECT_EQ(b.bar.closeButton(2)->accessibleName(), "Close c.txt");
    EXPECT_EQ(b.bar.tabToolTip(2), "c.txt help");
}

TEST(EditorTabBar, ACloseButtonClosesItsOwnTabAfterTheTabsWereReordered) {
    Bar b;
    b.bar.moveTab(0, 2); // b, c, a
    b.bar.setLook(2, look("a.txt", true, false));
    static_cast<QAbstractButton *>(b.bar.closeButton(2))->click();
    EXPECT_EQ(b.closed, std::vector<int>{2});
    EXPECT_EQ(b.bar.tabText(2), "a.txt");
}

TEST(EditorTabBar, ALongNameGivesUpItsMiddle) {
    Bar b;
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
    EXPECT_EQ(b.bar.folderShown(1), "src/");
    shared.folder = QString("deep/").repeated(30) + "last/";
    b.bar.setLook(1, shared);
    const QString shown = b.bar.folderShown(1);
    EXPECT_TRUE(shown.endsWith("last/")) << shown.toStdString();
    EXPECT_LE(b.bar.fontMetrics().horizontalAdvance(shown), EditorTabBar::folderWidth + 2);
    shared.folder.clear();
    b.bar.setLook(1, shared);
    EXPECT_TRUE(b.bar.folderShown(1).isEmpty());
}

TEST(EditorTabBar, FilesDraggedOverATabFrameItAndDroppedOpenThere) {
    Bar b;
    std::vector<std::pair<int, std::vector<std::filesystem::path>>> dropped;
    bool takes = true;
    b.bar.takesFiles = [&] { return takes; };
    b.bar.onDropFiles = [&](int index, std::vector<std::filesystem::path> files) {
        dropped.emplace_back(index, std::move(files));
    };
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/work/a b.txt"), QUrl("https://example.org/x")});
    const QPointF over = b.bar.tabRect(1).center();

    QDragEnterEvent enter(over.toPoint(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&b.bar, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(b.bar.dropTarget(), 1);
    QDragLeaveEvent leave;
    QApplication::sendEvent(&b.bar, &leave);
    EXPECT_EQ(b.bar.dropTarget(), -1) << "the frame goes with the drag";

    QDragEnterEvent again(over.toPoint(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&b.bar, &again);
    QDropEvent drop(over, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&b.bar, &drop);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].first, 1);
    EXPECT_EQ(dropped[0].second, std::vector<std::filesystem::path>{"/work/a b.txt"})
        << "only files of this computer";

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

} // namespace
} // namespace corvane::ui::testing
