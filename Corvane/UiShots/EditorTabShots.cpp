/*
 * Draws the editor's tab bar alone in a bare header widget and saves one picture for each of two
 * setups. editorTabShots picks the theme, the hovered tab and the drop target; strip builds a new
 * bar, fills it, lets the layout settle, applies pointer and drag, and saves. That order matters
 * because the pointer positions come from the laid-out tab rectangles.
 */
#include "EditorTabShots.h"

#include "Picture.h"

#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Views/Files/EditorTabBar.h"
#include "CorvaneUI/Views/Files/FileIcons.h"

#include "model/TerminalTheme.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace corvane::ui {

namespace {

struct Tab {
    std::string name;
    // Empty unless another tab has the same name, as with the two index.js tabs.
    std::string folder;
    bool isFront = false;
    bool isDirty = false;
};

void turn(QWidget &widget) {
    widget.show();
    for (int round = 0; round < 5; ++round) {
        QApplication::processEvents();
        EventLoop::drain();
    }
}

// One strip in a header of the editor's height, in a theme, optionally with the pointer over
// one tab and files dragged over another.
bool strip(const QDir &folder, const QString &name, const TerminalTheme &theme, int hovered,
           int dropTarget) {
    const std::vector<Tab> tabs{
        {"StockList.tsx", "", true, false},
        {"README.md", "", false, true},
        {"index.js", "src/api/", false, false},
        {"index.js", "src/stock/", false, true},
        {"a-rather-long-file-name-of-the-generated-client-library.d.ts", "", false, false}};
    QWidget header;
    auto *column = new QVBoxLayout(&header);
    column->setContentsMargins(0, 0, 0, 0);
    // The layout hands the bar to header, which deletes both when it goes out of scope.
    auto *bar = new EditorTabBar;
    column->addWidget(bar);
    bar->setTheme(theme);
    bar->takesFiles = [] { return true; };
    // Does nothing, since the pictures send a drag enter but no drop.
    bar->onDropFiles = [](int, std::vector<std::filesystem::path>) {};
    for (const Tab &tab : tabs)
        bar->addTab(QString::fromStdString(tab.name));
    for (int index = 0; index < static_cast<int>(tabs.size()); ++index) {
        const Tab &tab = tabs[static_cast<std::size_t>(index)];
        EditorTabBar::Look look;
        look.name = QString::fromStdString(tab.name);
        look.folder = QString::fromStdString(tab.folder);
        look.icon = FileIcons::forFile(tab.name);
        look.isFront = tab.isFront;
        look.isDirty = tab.isDirty;
        bar->setLook(index, look);
        if (tab.isFront)
            bar->setCurrentIndex(index);
    }
    header.resize(1100, EditorTabBar::stripHeight);
    // Sizes and lays out the tabs first; tabRect below would otherwise give places that do not
    // match the picture.
    turn(header);
    if (hovered >= 0)
        bar->hover(bar->tabRect(hovered).center());
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/work/notes.txt")});
    if (dropTarget >= 0) {
        // No leave event follows, so the bar is still in its drag state when the picture is taken.
        QDragEnterEvent enter(bar->tabRect(dropTarget).center(), Qt::CopyAction, &files,
                              Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &enter);
    }
    turn(header);
    return savePicture(header, folder, name);
}

} // namespace

bool editorTabShots(const QDir &folder) {
    // A negative index turns the hover or the drag off.
    bool ok = strip(folder, QStringLiteral("17e-editor-tab-strip"), TerminalTheme::corvaneLight(),
                    -1, -1);
    // Index 1 puts the pointer over README.md, and index 4 drags the file over the tab with the
    // long name.
    ok &= strip(folder, QStringLiteral("17f-editor-tab-strip-hover-and-drop"),
                TerminalTheme::dracula(), 1, 4);
    return ok;
}

} // namespace corvane::ui
