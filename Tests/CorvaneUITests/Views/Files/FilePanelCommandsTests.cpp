#include "Files/FakeMachineFiles.h"
#include "Files/FileServicesFixture.h"
#include "Files/WorkspaceRecorder.h"
#include "Kit/SampleObservable.h"

#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Files/Workspace/FileAlertsPresentation.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Views/Common/CutLabel.h"
#include "CorvaneUI/Views/Files/FileCellDelegate.h"
#include "CorvaneUI/Views/Files/FilePanelView.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QGraphicsEffect>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::ui::testing {
namespace {

namespace fs = std::filesystem;

// The panel of a workspace over a real folder of this computer, its rows listed; or, not
// `shown`, the panel of a window that never showed it, with no tree yet.
struct Panel : FileServicesFixture, WorkspaceRecorder {
    WorkspaceFiles files{nullptr, &background, nullptr, &services, hooks()};
    std::optional<MachineBadge> badge;
    // Stands for the window's list of computers: the panel hears of a new badge as it hears of
    // a computer's new state.
    SampleObservable machines;
    std::unique_ptr<FilePanelView> panel;

    explicit Panel(const std::vector<std::string> &entries, bool shown = true) {
        for (const std::string &entry : entries) {
            if (entry.ends_with('/'))
                fs::create_directories(root / entry);
            else
                write(entry, "text\n");
        }
        hear(files);
        files.setPanelVisible(shown);
        panel = std::make_unique<FilePanelView>(files, [this](const std::optional<MachineID> &) {
            machines.count();
            return badge;
        });
        panel->resize(320, 600);
        panel->show();
        files.root().follow(root, std::nullopt);
        if (!shown) {
            settle();
            return;
        }
        EXPECT_TRUE(until([&] { return files.tree() && files.tree()->rootNode()->children; }));
        outline()->model()->rowCount({});
        settle();
    }
    void changeBadge(std::optional<MachineBadge> changed) {
        badge = std::move(changed);
        machines.setCount(machines.count() + 1);
        settle();
    }
    ~Panel() {
        files.setAlert(std::nullopt);
        panel.reset();
        settle();
    }
    QTreeView *outline() const { return panel->outline(); }
    // The rows' model the outline shows.
    FileTreeItemModel *items() const {
        return static_cast<FileTreeItemModel *>(outline()->model());
    }
    // The node at a path under the root, listing the folders on the way.
    FileNode *node(const std::string &relative) {
        FileTreeModel::Node found;
        run([](std::shared_ptr<FileTreeModel> tree, std::string relative,
               FileTreeModel::Node &found) -> QCoro::Task<> {
            found = co_await tree->node(relative, true);
        }(files.tree(), relative, found));
        settle();
        return found.get();
    }
    QModelIndex row(const std::string &relative) { return items()->indexOf(node(relative)); }
    void select(const std::vector<std::string> &relatives) {
        outline()->selectionModel()->clear();
        for (const std::string &relative : relatives)
            outline()->selectionModel()->setCurrentIndex(
                row(relative), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(outline(), key, modifiers);
        settle();
    }
    QLineEdit *field() const { return outline()->findChild<QLineEdit *>(); }
    // The relative paths of the selected rows.
    std::vector<std::string> selected() const {
        std::vector<std::string> paths;
        for (const QModelIndex &index : outline()->selectionModel()->selectedRows())
            if (FileNode *node = items()->node(index))
                paths.push_back(*files.tree()->relativePath(node->path()));
        return paths;
    }
    static std::vector<std::string> titles(const QMenu &menu) {
        std::vector<std::string> out;
        for (const QAction *action : menu.actions())
            out.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        return out;
    }
    static QAction *action(const QMenu &menu, const QString &title) {
        for (QAction *action : menu.actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }
};

// The text of the panel's notice, as it reads whole and as its lines show it.
CutLabel *noticeText(const FilePanelView &panel) {
    return dynamic_cast<CutLabel *>(panel.notice()->findChild<QLabel *>("filePanelNoticeText"));
}

// Return acts as a double click on the current row, Escape hands the keyboard to the terminal,
// the folder a user opens or closes is remembered by the window, and the outline takes the
// keyboard when the workspace asks.
TEST(FilePanel, ReturnOpensFilesAndTogglesFoldersAndEscapeGoesBackToTheTerminal) {
    Panel p({"src/main.c", "notes.txt"});
    p.select({"src"});
    const int before = p.stateChanges;
    p.press(Qt::Key_Return);
    EXPECT_TRUE(p.outline()->isExpanded(p.row("src")));
    EXPECT_TRUE(p.node("src")->isExpanded);
    EXPECT_GT(p.stateChanges, before) << "the window saves the expanded folders";
    p.press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(p.outline()->isExpanded(p.row("src")));
    EXPECT_FALSE(p.node("src")->isExpanded);

    p.select({"notes.txt"});
    p.press(Qt::Key_Return);
    ASSERT_TRUE(p.until([&] { return p.files.editorTabs().frontEditor() != nullptr; }));
    EXPECT_EQ(p.files.editorTabs().frontEditor()->location.path, (p.root / "notes.txt").string());

    p.press(Qt::Key_Escape);
    EXPECT_EQ(p.terminalFocused, 1);

    // Asked for the keyboard, the outline takes it once and the request is withdrawn.
    p.files.setWantsPanelFocus(true);
    p.settle();
    EXPECT_FALSE(p.files.wantsPanelFocus());
    EXPECT_EQ(p.panel->window()->focusWidget(), p.outline());
}

// A folder that reads slowly shows the turning mark in its row. The panel draws the mark anew
// only while the panel is on screen and the folder still reads: a hidden panel runs no timer.
TEST(FilePanel, TheReadingMarkTurnsOnlyWhileThePanelShowsIt) {
    Panel p({"src/main.c", "notes.txt"});
    const auto turning = [&] {
        const auto timers = p.panel->findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
        return std::any_of(timers.begin(), timers.end(),
                           [](const QTimer *timer) { return timer->isActive(); });
    };
    const QModelIndex src = p.row("src");
    FileNode *folder = p.node("src");
    EXPECT_FALSE(turning()) << "nothing reads";

    // The pool's threads are held, so the listing is still out when the delay passes.
    std::mutex gate;
    gate.lock();
    for (int thread = 0; thread < p.background.pool().maxThreadCount(); ++thread)
        p.background.pool().start([&gate] { std::lock_guard held(gate); });
    p.outline()->expand(src);
    EventLoop::drain();
    p.sleeper.advance(FileTreeModel::slowReadDelay);
    EventLoop::drain();
    ASSERT_TRUE(p.files.tree()->isReadingSlowly(*folder));
    EXPECT_TRUE(p.items()->data(src, FileCellDelegate::ReadingRole).toBool());
    EXPECT_TRUE(turning());

    p.panel->hide();
    EXPECT_FALSE(turning()) << "hidden";
    p.panel->show();
    EXPECT_TRUE(turning()) << "shown again while the folder still reads";

    gate.unlock();
    EXPECT_TRUE(p.until([&] { return !p.files.tree()->isReadingAnySlowly() && !turning(); }))
        << "read";
}

// F2 renames exactly one selected row that may be renamed; otherwise it only beeps. The field
// starts with the name before its extension selected.
TEST(FilePanel, F2RenamesOneRowWithTheNameBeforeItsExtensionSelected) {
    Panel p({"notes.txt", "src.old/", ".gitignore", "a.tar.gz", "agent/x"});
    struct Case {
        std::string row;
        QString selected;
    };
    for (const Case &c : std::vector<Case>{{"notes.txt", "notes"},
                                           {"src.old", "src.old"},
                                           {".gitignore", ".gitignore"},
                                           {"a.tar.gz", "a.tar"}}) {
        p.select({c.row});
        p.press(Qt::Key_F2);
        QLineEdit *field = p.field();
        ASSERT_TRUE(field && field->isVisible()) << c.row;
        EXPECT_EQ(field->selectedText(), c.selected) << c.row;
        EXPECT_EQ(field->selectionStart(), 0) << c.row;
        QTest::keyClick(field, Qt::Key_Escape);
        p.settle();
    }
    EXPECT_EQ(p.beeps, 0);

    p.select({"notes.txt", "a.tar.gz"});
    p.press(Qt::Key_F2);
    p.select({});
    p.press(Qt::Key_F2);
    p.select({"agent"});
    p.press(Qt::Key_F2);
    EXPECT_EQ(p.beeps, 3) << "two rows, none, and the agents' protected folder";
    EXPECT_FALSE(p.field() && p.field()->isVisible());
}

// A committed rename renames the entry and selects it at its new name once the tree lists it;
// an unchanged name renames nothing.
TEST(FilePanel, ARenamedEntryIsSelectedAtItsNewName) {
    Panel p({"notes.txt", "other.txt"});
    p.select({"notes.txt"});
    p.press(Qt::Key_F2);
    ASSERT_TRUE(p.field());
    QTest::keyClick(p.field(), Qt::Key_Return);
    p.settle();
    EXPECT_TRUE(fs::exists(p.root / "notes.txt"));
    EXPECT_FALSE(p.files.alert());

    p.select({"other.txt"});
    p.panel->beginRename(p.node("notes.txt"));
    ASSERT_TRUE(p.field());
    p.field()->setText("  report.md ");
    QTest::keyClick(p.field(), Qt::Key_Return);
    ASSERT_TRUE(p.until([&] {
        const QModelIndexList rows = p.outline()->selectionModel()->selectedRows();
        return rows.size() == 1 && p.items()->node(rows.front()) &&
               p.items()->node(rows.front())->name() == "report.md";
    }));
    EXPECT_TRUE(fs::exists(p.root / "report.md"));
    EXPECT_FALSE(fs::exists(p.root / "notes.txt"));
}

// The context menu's mention carries the selection's files, never its folders; removal carries
// the whole selection and is disabled when any of it is protected, where its key beeps. A
// right click changes no selection.
TEST(FilePanel, TheMenuMentionsOnlyFilesAndGuardsProtectedEntries) {
    Panel p({"a.txt", "b.txt", "src/", "agent/x"});
    struct Case {
        std::vector<std::string> selection;
        std::string clicked;
        std::string tooltip;
    };
    for (const Case &c : std::vector<Case>{
             {{"a.txt", "b.txt", "src"}, "a.txt", "these files"},
             {{"a.txt", "src"}, "a.txt", "this file"},
             {{"a.txt", "b.txt"}, "src", ""},
             {{"b.txt", "src"}, "a.txt", "this file"},
         }) {
        p.select(c.selection);
        const std::unique_ptr<QMenu> menu(p.panel->contextMenu(p.node(c.clicked)));
        QAction *mention = Panel::action(*menu, "Mention in Session");
        if (c.tooltip.empty()) {
            EXPECT_FALSE(mention) << "a folder row has no mention";
            continue;
        }
        ASSERT_TRUE(mention);
        EXPECT_EQ(mention->toolTip().toStdString(),
                  "Type " + c.tooltip + " into the prompt of the session in front");
        EXPECT_FALSE(mention->isEnabled()) << "no session in front";
        EXPECT_TRUE(Panel::action(*menu, "Move to Trash")->isEnabled());
    }

    p.select({"a.txt", "agent"});
    for (const char *clicked : {"a.txt", "agent"}) {
        const std::unique_ptr<QMenu> menu(p.panel->contextMenu(p.node(clicked)));
        EXPECT_FALSE(Panel::action(*menu, "Move to Trash")->isEnabled()) << clicked;
        EXPECT_EQ(Panel::action(*menu, "Move to Trash")->shortcut().toString().toStdString(),
                  "Ctrl+Shift+Backspace");
    }
    {
        // Outside the selection the clicked row alone is acted on.
        const std::unique_ptr<QMenu> menu(p.panel->contextMenu(p.node("b.txt")));
        EXPECT_TRUE(Panel::action(*menu, "Move to Trash")->isEnabled());
    }
    // A right click leaves the selection as it was.
    QTest::mousePress(p.outline()->viewport(), Qt::RightButton, {},
                      p.outline()->visualRect(p.row("b.txt")).center());
    QTest::mouseRelease(p.outline()->viewport(), Qt::RightButton, {},
                        p.outline()->visualRect(p.row("b.txt")).center());
    EXPECT_EQ(p.outline()->selectionModel()->selectedRows().size(), 2);
    EXPECT_FALSE(p.outline()->selectionModel()->isSelected(p.row("b.txt")));

    p.press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(p.beeps, 0) << "Ctrl+Delete is no removal";
    p.press(Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(p.beeps, 1);
    EXPECT_FALSE(p.files.alert()) << "nothing is asked";
}

// A right click rings the row its menu is for while the menu is open, a row outside the
// selection as one in it, and the ring goes when the menu closes; a click on empty space opens
// the menu with no row ringed.
TEST(FilePanel, TheRowAMenuIsForIsRingedWhileTheMenuIsOpen) {
    Panel p({"a.txt", "b.txt", "c.txt"});
    const QColor accent(10, 90, 250);
    const QColor onSelection(250, 240, 10);
    QPalette palette = p.outline()->palette();
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, onSelection);
    p.outline()->setPalette(palette);
    QWidget *viewport = p.outline()->viewport();
    // Whether the row's left and top edges are drawn in the ring's colour: the accent, or on
    // the selected row the selection's text colour.
    auto ringed = [&](const std::string &relative) {
        const QImage shot = viewport->grab().toImage();
        const QModelIndex index = p.row(relative);
        const QRect row = p.outline()->visualRect(index);
        const QColor ring = p.outline()->selectionModel()->isSelected(index) ? onSelection : accent;
        return shot.pixelColor(0, row.center().y()) == ring &&
               shot.pixelColor(viewport->width() / 2, row.top()) == ring;
    };
    auto rightClick = [&](QPoint at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        p.settle();
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    };
    p.select({"a.txt"});
    for (const std::string clicked : {"b.txt", "a.txt"}) {
        SCOPED_TRACE(clicked);
        QMenu *menu = rightClick(p.outline()->visualRect(p.row(clicked)).center());
        ASSERT_TRUE(menu);
        EXPECT_TRUE(ringed(clicked));
        for (const std::string other : {"a.txt", "b.txt", "c.txt"}) {
            if (other != clicked) {
                EXPECT_FALSE(ringed(other)) << other;
            }
        }
        EXPECT_EQ(p.outline()->selectionModel()->selectedRows(), QModelIndexList{p.row("a.txt")})
            << "the selection stays";
        menu->close();
        p.settle();
        EXPECT_FALSE(ringed(clicked)) << "gone with its menu";
    }

    QMenu *menu = rightClick(QPoint(viewport->width() / 2, viewport->height() - 4));
    ASSERT_TRUE(menu);
    for (const std::string row : {"a.txt", "b.txt", "c.txt"})
        EXPECT_FALSE(ringed(row)) << row;
    menu->close();
    p.settle();
}

// Opening a file with the desktop's application, or showing it in the file manager, says why
// nothing happened when the desktop has no application for it; where one takes it, nothing is
// said.
TEST(FilePanel, AFileTheDesktopHasNoApplicationForSaysSo) {
    Panel p({"a.txt"});
    const fs::path file = p.root / "a.txt";
    const struct {
        const char *item;
        const char *title;
        const char *reason;
    } cases[] = {
        {"Open with Default App", "\u201Ca.txt\u201D could not be opened.",
         "No application was found to open it."},
        {"Reveal in the File Manager", "\u201Ca.txt\u201D could not be shown in the file manager.",
         "No application was found to show its folder."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        for (const bool takes : {true, false}) {
            p.desktopTakes = takes;
            p.files.setAlert(std::nullopt);
            const std::unique_ptr<QMenu> menu(p.panel->contextMenu(p.node("a.txt")));
            QAction *item = Panel::action(*menu, c.item);
            ASSERT_TRUE(item);
            item->trigger();
            p.settle();
            if (takes) {
                EXPECT_FALSE(p.files.alert()) << "the application took it";
                continue;
            }
            ASSERT_TRUE(p.files.alert());
            EXPECT_EQ(
                FileAlertsPresentation::present(*p.files.alert(), nullptr, p.root, std::nullopt),
                (FileAlertsPresentation::Presentation{
                    c.title,
                    c.reason,
                    {{"OK", FileAlertsPresentation::Role::cancel}},
                    std::nullopt}));
        }
    }
    EXPECT_EQ(p.openedOutside, std::vector<fs::path>(2, file));
    EXPECT_EQ(p.revealedOutside, std::vector<fs::path>(2, file));
}

// The header names the root and offers New File and the options; with no root it says "Files"
// and only the hidden-files toggle is offered.
TEST(FilePanel, TheHeaderFollowsTheRoot) {
    Panel p({"a.txt"});
    EXPECT_EQ(p.panel->title()->text().toStdString(), p.root.filename().string());
    EXPECT_EQ(p.panel->title()->toolTip().toStdString(), p.root.string());
    EXPECT_TRUE(p.panel->newFileButton()->isEnabled());
    {
        const std::unique_ptr<QMenu> menu(p.panel->optionsMenu());
        EXPECT_EQ(Panel::titles(*menu), (std::vector<std::string>{"Show Hidden Files", "-",
                                                                  "Reveal in the File Manager"}));
    }
    p.panel->newFileButton()->click();
    ASSERT_TRUE(p.files.alert());
    EXPECT_TRUE(std::holds_alternative<WorkspaceFiles::Alert::NewFile>(p.files.alert()->value));
    p.files.setAlert(std::nullopt);

    // A problem text wins over a tree.
    p.files.root().follow(p.root, std::string("This folder is gone."));
    p.settle();
    EXPECT_TRUE(p.panel->sentence()->isVisible());
    EXPECT_FALSE(p.outline()->isVisible());
    EXPECT_EQ(p.panel->sentence()->text(), "This folder is gone.");

    p.files.root().follow(std::nullopt, std::nullopt);
    p.settle();
    EXPECT_EQ(p.panel->title()->text(), "Files");
    EXPECT_EQ(p.panel->title()->toolTip(), "");
    EXPECT_FALSE(p.panel->newFileButton()->isEnabled());
    const std::unique_ptr<QMenu> menu(p.panel->optionsMenu());
    EXPECT_EQ(Panel::titles(*menu), (std::vector<std::string>{"Show Hidden Files"}));
}

// A root listed with nothing in it says so over the outline, which still takes drops and its
// menu; the words go once an entry is there, and a root with entries never shows them.
TEST(FilePanel, AnEmptyRootSaysSoUntilSomethingIsInIt) {
    for (const bool startsEmpty : {true, false}) {
        Panel p(startsEmpty ? std::vector<std::string>{} : std::vector<std::string>{"a.txt"});
        auto *empty = p.outline()->findChild<QLabel *>("filePanelEmpty");
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(p.outline()->isVisible()) << startsEmpty;
        EXPECT_EQ(empty->isVisible(), startsEmpty);
        if (!startsEmpty)
            continue;
        EXPECT_EQ(empty->text(), "This folder is empty.");
        EXPECT_TRUE(empty->testAttribute(Qt::WA_TransparentForMouseEvents));
        p.write("new.txt", "text\n");
        p.files.tree()->refreshEverything();
        EXPECT_TRUE(p.until([&] { return !empty->isVisible(); }));
        EXPECT_EQ(p.outline()->model()->rowCount({}), 1);
    }
}

// The selection follows the front editor's file: a reveal lists the folders on the way and opens
// them; a plain change of the front file selects it when it is listed, and leaves a multiple
// selection that holds it alone.
TEST(FilePanel, TheSelectionFollowsTheFrontFile) {
    Panel p({"a/b/c/d/deep.txt", "top.txt", "other.txt"});
    p.files.editorTabs().open(FileLocation{std::nullopt, (p.root / "a/b/c/d/deep.txt").string()},
                              std::nullopt, false);
    p.files.requestReveal();
    const auto selectedNames = [&] {
        std::vector<std::string> names;
        for (const QModelIndex &index : p.outline()->selectionModel()->selectedRows())
            if (FileNode *node = p.items()->node(index))
                names.push_back(node->name());
        return names;
    };
    ASSERT_TRUE(p.until([&] { return selectedNames() == std::vector<std::string>{"deep.txt"}; }));
    for (const char *folder : {"a", "a/b", "a/b/c", "a/b/c/d"})
        EXPECT_TRUE(p.outline()->isExpanded(p.row(folder))) << folder;

    p.files.editorTabs().open(FileLocation{std::nullopt, (p.root / "top.txt").string()},
                              std::nullopt, false);
    ASSERT_TRUE(p.until([&] { return selectedNames() == std::vector<std::string>{"top.txt"}; }));

    p.select({"top.txt", "other.txt"});
    p.files.editorTabs().open(FileLocation{std::nullopt, (p.root / "other.txt").string()},
                              std::nullopt, false);
    p.settle();
    EXPECT_EQ(selectedNames().size(), 2u) << "a multiple selection holding the file stays";
}

// A root on another computer: nothing while its file system is asked for, the sentence once it
// cannot be read, then the tree of last seen files, dimmed under a notice while the computer is
// away. The header names the computer and copies the root's path instead of revealing it.
TEST(FilePanel, ARootOnAComputerThatIsAwayShowsWhyAndDimsItsFiles) {
    Panel p({});
    const MachineID box = MachineID::fromIdentity("box");
    p.badge = MachineBadge(box, "Studio", "pc", MachineBadge::Look::dimmed, "Studio",
                           core::MachineState::connecting());
    p.files.root().follow(FileLocation{box, "/srv/app/"});
    p.settle();
    EXPECT_EQ(p.panel->title()->text(), "app");
    EXPECT_EQ(p.panel->title()->toolTip(), "Studio: /srv/app");
    EXPECT_FALSE(p.panel->newFileButton()->isEnabled()) << "until its file system is known";
    EXPECT_TRUE(p.files.root().isAskingForFileSystem());
    EXPECT_FALSE(p.panel->sentence()->isVisible()) << "a plain fill while the computer is asked";
    EXPECT_FALSE(p.outline()->isVisible());

    p.files.root().found(nullptr, FileLocation{box, "/srv/app/"});
    p.settle();
    EXPECT_TRUE(p.panel->sentence()->isVisible()) << "it had none to give";
    EXPECT_EQ(p.panel->sentence()->text(), "Can't be read while Studio is still connecting.");
    {
        const std::unique_ptr<QMenu> menu(p.panel->optionsMenu());
        EXPECT_EQ(Panel::titles(*menu),
                  (std::vector<std::string>{"Show Hidden Files", "-", "Copy Path"}));
    }

    p.files.root().found(std::make_shared<FakeProjectFileSystem>(box),
                         FileLocation{box, "/srv/app/"});
    ASSERT_TRUE(p.until([&] { return p.outline()->isVisible(); }));
    EXPECT_TRUE(p.panel->newFileButton()->isEnabled());
    EXPECT_TRUE(p.panel->notice()->isVisible());
    EXPECT_EQ(noticeText(*p.panel)->fullText().toStdString(),
              "Studio is still connecting \u00b7 files as last seen");
    EXPECT_EQ(p.outline()->accessibleName(), "Project files");
}

// The notice over the files of a computer that is away: the warning mark beside the text in the
// small secondary type, cut after two lines however long the computer's name.
TEST(FilePanel, TheOfflineNoticeIsTheWarningMarkBesideAtMostTwoLines) {
    Panel p({});
    const MachineID box = MachineID::fromIdentity("box");
    const std::string longName =
        "Studio build server in the basement rack beside the old printers and the spare disks";
    struct Case {
        std::string name;
        core::MachineState state;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"Studio", core::MachineState::unreachable(Date{}, "no route to host"),
         "Studio is unreachable \u00b7 files as last seen"},
        {longName, core::MachineState::connecting(),
         longName + " is still connecting \u00b7 files as last seen"},
    };
    p.badge = MachineBadge(box, "Studio", "pc", MachineBadge::Look::dimmed, "Studio",
                           core::MachineState::connecting());
    p.files.root().follow(FileLocation{box, "/srv/app"});
    p.files.root().found(std::make_shared<FakeProjectFileSystem>(box),
                         FileLocation{box, "/srv/app"});
    ASSERT_TRUE(p.until([&] { return p.outline()->isVisible(); }));
    for (const Case &c : cases) {
        p.changeBadge(MachineBadge(box, c.name, "pc", MachineBadge::Look::dimmed, c.name, c.state));
        QWidget *notice = p.panel->notice();
        ASSERT_TRUE(notice->isVisible()) << c.name;
        auto *mark = notice->findChild<QLabel *>("filePanelNoticeMark");
        ASSERT_NE(mark, nullptr);
        EXPECT_TRUE(mark->isVisible() && !mark->pixmap().isNull())
            << "the warning mark beside the text";
        CutLabel *text = noticeText(*p.panel);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->fullText().toStdString(), c.text);
        EXPECT_LT(text->font().pointSizeF(), p.panel->font().pointSizeF()) << "in the small type";
        EXPECT_EQ(text->foregroundRole(), QPalette::PlaceholderText);
        const QStringList lines = text->text().split('\n');
        EXPECT_LE(lines.size(), 2) << text->text().toStdString();
        const int lineSpacing = text->fontMetrics().lineSpacing();
        EXPECT_LE(notice->height(), 2 * lineSpacing + 6 + 2) << "two lines and the padding below";
        EXPECT_EQ(notice->width(), p.panel->width()) << "as wide as the panel";
        const QPoint textAt = text->mapTo(notice, QPoint(0, 0));
        EXPECT_GE(textAt.x(), 10 + mark->width()) << "after the padding and the mark";
        if (c.name == longName)
            EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << "the rest cut at its end";
        else
            EXPECT_EQ(text->text(), text->fullText()) << "a short text is shown whole";
    }
}

FileStat folder() {
    FileStat stat;
    stat.kind = FileStat::Kind::folder;
    return stat;
}

// The connected computer "Studio" holding the folder /srv/app with these folders in it, each
// holding guide.md; not asked for yet.
std::shared_ptr<FakeProjectFileSystem> remoteApp(Panel &p, const std::vector<std::string> &names) {
    const MachineID box = MachineID::fromIdentity("box");
    p.badge = MachineBadge(box, "Studio", "pc", MachineBadge::Look::plain, "Studio",
                           core::MachineState::connected());
    auto machine = std::make_shared<FakeProjectFileSystem>(box);
    FileStat file;
    file.kind = FileStat::Kind::regular;
    std::vector<FolderListing::Entry> entries;
    for (const std::string &name : names) {
        const std::string path = "/srv/app/" + name;
        entries.push_back({name, path, path, folder()});
        machine->folders[path] = FolderListing(
            {{"guide.md", path + "/guide.md", path + "/guide.md", file}}, 0, true, true);
    }
    machine->folders["/srv/app"] = FolderListing(std::move(entries), 0, true, true);
    return machine;
}

// A folder a link names is selected and opened even when the panel has no tree yet: the root of
// a window that never showed its panel, a root on a computer whose file system answers only
// after the link was followed; and so is a file revealed from its tab. One asked for in a root
// since left stays undone in the next.
TEST(FilePanel, ARevealAskedForBeforeThePanelHasItsTreeIsCarriedOutOnceItHasOne) {
    using RevealInPanel = WorkspaceFiles::Destination::RevealInPanel;
    const auto revealed = [](Panel &p, const std::string &folder) {
        return [&p, folder] {
            const std::shared_ptr<FileTreeModel> &tree = p.files.tree();
            if (!tree || p.panel->outline()->model() != p.items())
                return false;
            const FileTreeModel::Node node = tree->loadedNode(folder);
            return node && p.selected() == std::vector{*tree->relativePath(folder)} &&
                   node->isExpanded && p.outline()->isExpanded(p.items()->indexOf(node.get()));
        };
    };
    {
        Panel p({"docs/guide.md", "src/main.c"}, false);
        ASSERT_FALSE(p.files.tree());
        const std::string docs = (p.root / "docs").string();
        EXPECT_TRUE(p.files.go({RevealInPanel{docs}}, std::nullopt));
        EXPECT_TRUE(p.files.isPanelVisible());
        EXPECT_TRUE(p.until(revealed(p, docs))) << "a root on this computer, never shown";
    }
    {
        // The front editor's file, revealed from its tab, goes the same way.
        Panel p({"a/b/deep.txt", "top.txt"}, false);
        const std::string deep = (p.root / "a/b/deep.txt").string();
        p.files.editorTabs().open(FileLocation{std::nullopt, deep}, std::nullopt, false);
        p.settle();
        p.files.revealInPanel();
        ASSERT_TRUE(p.until([&] {
            return p.selected() == std::vector<std::string>{"a/b/deep.txt"};
        })) << "a file of a root never shown";
        for (const char *folder : {"a", "a/b"})
            EXPECT_TRUE(p.outline()->isExpanded(p.row(folder))) << folder;
    }
    {
        Panel p({});
        const std::shared_ptr<FakeProjectFileSystem> machine = remoteApp(p, {"docs"});
        const MachineID box = p.badge->machine;
        p.files.root().follow(FileLocation{box, "/srv/app"});
        p.settle();
        ASSERT_FALSE(p.files.tree());
        EXPECT_TRUE(p.files.go({RevealInPanel{"/srv/app/docs"}}, box));
        p.settle();
        p.files.root().found(machine, FileLocation{box, "/srv/app"});
        EXPECT_TRUE(p.until(revealed(p, "/srv/app/docs")))
            << "a computer that answers after the link";
    }
    {
        Panel p({});
        const std::shared_ptr<FakeProjectFileSystem> machine = remoteApp(p, {"docs", "web"});
        const MachineID box = p.badge->machine;
        machine->folders["/srv/app/web"] = FolderListing(
            {{"docs", "/srv/app/web/docs", "/srv/app/web/docs", folder()}}, 0, true, true);
        p.files.root().follow(FileLocation{box, "/srv/app/web"});
        EXPECT_TRUE(p.files.go({RevealInPanel{"/srv/app/web/docs"}}, box));
        p.settle();
        // Another session comes to the front, its root holding the first one, before the
        // computer answered for the first one.
        p.files.root().follow(FileLocation{box, "/srv/app"});
        p.files.root().found(machine, FileLocation{box, "/srv/app"});
        ASSERT_TRUE(
            p.until([&] { return p.files.tree() && p.files.tree()->rootNode()->children; }));
        p.outline()->model()->rowCount({});
        p.settle();
        EXPECT_TRUE(p.selected().empty()) << "asked for in the root left";
        EXPECT_FALSE(p.node("web")->isExpanded);
    }
}

// The hidden-files setting is shared: turned off from one panel's menu, that tree leaves hidden
// entries out, the menus offer to show them again, and another window's tree follows.
TEST(FilePanel, HidingHiddenFilesTakesThemOutOfEveryWindow) {
    Panel p({".env", "a.txt"});
    WorkspaceFiles otherFiles{nullptr, &p.background, nullptr, &p.services};
    otherFiles.setPanelVisible(true);
    FilePanelView other(
        otherFiles, [](const std::optional<MachineID> &) { return std::optional<MachineBadge>(); });
    otherFiles.root().follow(p.root, std::nullopt);
    ASSERT_TRUE(
        p.until([&] { return otherFiles.tree() && otherFiles.tree()->rootNode()->children; }));
    const auto names = [](const FileTreeModel &tree) {
        std::vector<std::string> out;
        for (const auto &child : *tree.rootNode()->children)
            out.push_back(child->name());
        return out;
    };
    EXPECT_EQ(names(*p.files.tree()), (std::vector<std::string>{".env", "a.txt"}));

    {
        const std::unique_ptr<QMenu> menu(p.panel->contextMenu(nullptr));
        EXPECT_EQ(Panel::titles(*menu),
                  (std::vector<std::string>{"New File\u2026", "New Folder\u2026", "-",
                                            "Hide Hidden Files"}));
        Panel::action(*menu, "Hide Hidden Files")->trigger();
    }
    EXPECT_FALSE(p.services.showsHiddenFiles());
    const std::vector<std::string> shown{"a.txt"};
    ASSERT_TRUE(p.until([&] { return names(*p.files.tree()) == shown; }));
    ASSERT_TRUE(p.until([&] { return names(*otherFiles.tree()) == shown; }));
    const std::unique_ptr<QMenu> menu(p.panel->contextMenu(p.node("a.txt")));
    EXPECT_EQ(Panel::titles(*menu).back(), "Show Hidden Files");
    const std::unique_ptr<QMenu> options(other.optionsMenu());
    EXPECT_FALSE(options->actions().front()->isChecked());
    otherFiles.root().follow(std::nullopt, std::nullopt);
    p.settle();
}

// Shows the folder /srv/app of the connected computer "Studio", holding the folder lib and the
// file main.c, in the panel; the computer's files, for the test to change.
std::shared_ptr<FakeProjectFileSystem> showRemoteApp(Panel &p) {
    const MachineID box = MachineID::fromIdentity("box");
    p.badge = MachineBadge(box, "Studio", "pc", MachineBadge::Look::plain, "Studio",
                           core::MachineState::connected());
    auto machine = std::make_shared<FakeProjectFileSystem>(box);
    FileStat folder, file;
    folder.kind = FileStat::Kind::folder;
    file.kind = FileStat::Kind::regular;
    machine->folders["/srv/app"] =
        FolderListing({{"lib", "/srv/app/lib", "/srv/app/lib", folder},
                       {"main.c", "/srv/app/main.c", "/srv/app/main.c", file}},
                      0, true, true);
    p.files.root().follow(FileLocation{box, "/srv/app"});
    p.files.root().found(machine, FileLocation{box, "/srv/app"});
    EXPECT_TRUE(p.until([&] {
        return p.files.tree() && p.files.tree()->rootNode()->children &&
               p.files.tree()->rootNode()->children->size() == 2;
    }));
    p.outline()->model()->rowCount({});
    p.settle();
    return machine;
}

// Rows on another computer: no opening by the desktop and no revealing, "Delete…" in place of the
// Trash, renaming always offered, and paths copied without the computer's name or a final "/".
TEST(FilePanel, TheMenuOfARowOnAnotherComputer) {
    Panel p({});
    showRemoteApp(p);
    EXPECT_FALSE(p.panel->notice()->isVisible()) << "a connected computer needs no notice";

    const std::unique_ptr<QMenu> menu(p.panel->contextMenu(p.node("main.c")));
    EXPECT_EQ(
        Panel::titles(*menu),
        (std::vector<std::string>{"Open", "-", "Mention in Session", "-", "New File\u2026",
                                  "New Folder\u2026", "-", "Rename", "Delete\u2026", "-",
                                  "Copy Path", "Copy Relative Path", "-", "Hide Hidden Files"}));
    EXPECT_TRUE(Panel::action(*menu, "Rename")->isEnabled());
    const std::unique_ptr<QMenu> folderMenu(p.panel->contextMenu(p.node("lib")));
    Panel::action(*folderMenu, "Copy Path")->trigger();
    Panel::action(*folderMenu, "Copy Relative Path")->trigger();
    EXPECT_EQ(p.copied, (std::vector<std::string>{"/srv/app/lib", "lib"}));
}

// While its computer is away the tree looks as it would at half opacity over the panel, and
// back as it was once the computer is connected again. Its own painting dims it: an opacity
// effect over the scrolling outline leaves stale copies of the rows drawn as the notice above it
// comes and goes.
TEST(FilePanel, TheTreeOfAComputerAwayIsDrawnAtHalfStrengthByItsOwnPainting) {
    Panel p({});
    showRemoteApp(p);
    p.outline()->selectionModel()->setCurrentIndex(
        p.row("main.c"), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    p.settle();
    const QImage shown = p.outline()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto badge = [&](core::MachineState state) {
        return MachineBadge(p.badge->machine, "Studio", "pc", MachineBadge::Look::dimmed, "Studio",
                            state);
    };
    // How far the outline now drawn is from `expected` of each pixel of `shown`, at most.
    const auto farthest = [&](const std::function<QColor(QColor)> &expected) {
        const QImage drawn = p.outline()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(drawn.width(), shown.width());
        int worst = 0;
        for (int y = 0; y < std::min(drawn.height(), shown.height()); ++y)
            for (int x = 0; x < std::min(drawn.width(), shown.width()); ++x) {
                const QColor want = expected(shown.pixelColor(x, y));
                const QColor got = drawn.pixelColor(x, y);
                worst = std::max({worst, std::abs(want.red() - got.red()),
                                  std::abs(want.green() - got.green()),
                                  std::abs(want.blue() - got.blue())});
            }
        return worst;
    };
    const QColor ground = p.panel->palette().color(QPalette::Window);
    const auto halfOverGround = [&](QColor colour) {
        return QColor((colour.red() + ground.red()) / 2, (colour.green() + ground.green()) / 2,
                      (colour.blue() + ground.blue()) / 2);
    };

    p.changeBadge(badge(core::MachineState::connecting()));
    ASSERT_TRUE(p.panel->notice()->isVisible());
    EXPECT_EQ(p.outline()->graphicsEffect(), nullptr) << "no effect over the scrolling outline";
    EXPECT_LE(farthest(halfOverGround), 2) << "the rows, their selection and the ground at half";

    p.changeBadge(badge(core::MachineState::connected()));
    ASSERT_FALSE(p.panel->notice()->isVisible());
    EXPECT_EQ(farthest([](QColor colour) { return colour; }), 0) << "drawn as before";
}

// Every file row is 24 high and each level of folders sets its rows 14 further in, folders and
// files alike, whatever the style's own row height and indentation.
TEST(FilePanel, RowsAre24HighAndEachLevelIndents14) {
    Panel p({"src/lib/deep.c", "src/main.c", "notes.txt"});
    p.outline()->expand(p.row("src"));
    p.outline()->expand(p.row("src/lib"));
    p.settle();
    const std::vector<std::pair<std::string, int>> rows = {
        {"src", 0}, {"src/lib", 1}, {"src/lib/deep.c", 2}, {"src/main.c", 1}, {"notes.txt", 0}};
    const int start = p.outline()->visualRect(p.row("src")).left();
    for (const auto &[relative, level] : rows) {
        const QRect drawn = p.outline()->visualRect(p.row(relative));
        EXPECT_EQ(drawn.height(), 24) << relative;
        EXPECT_EQ(drawn.left() - start, 14 * level) << relative;
    }
}

// A notice standing where a remote folder's listing would be gets a taller row: the outline gives
// up uniform row heights while one shows, and takes them back once a listing replaced it.
TEST(FilePanel, ANoticeInPlaceOfAListingGetsATallerRow) {
    Panel p({});
    const std::shared_ptr<FakeProjectFileSystem> machine = showRemoteApp(p);
    {
        std::lock_guard guard(machine->lock);
        machine->failures.emplace("/srv/app/lib", ProjectFileError::denied("Permission denied"));
    }
    EXPECT_TRUE(p.outline()->uniformRowHeights());

    const std::shared_ptr<FileTreeModel> tree = p.files.tree();
    const FileTreeModel::Node lib = tree->folders().at("lib");
    p.outline()->expand(p.items()->indexOf(lib.get()));
    ASSERT_TRUE(p.until([&] { return !tree->notices(*lib).empty(); }));
    p.settle();
    EXPECT_FALSE(p.outline()->uniformRowHeights());
    const QModelIndex notice = p.outline()->model()->index(0, 0, p.items()->indexOf(lib.get()));
    EXPECT_TRUE(notice.data().toString().startsWith("Can't be read: "))
        << notice.data().toString().toStdString();
    EXPECT_EQ(p.outline()->visualRect(notice).height(), FileCellDelegate::noticeInPlaceHeight);
    EXPECT_LT(p.outline()->visualRect(p.row("main.c")).height(),
              FileCellDelegate::noticeInPlaceHeight);

    {
        std::lock_guard guard(machine->lock);
        machine->failures.clear();
        machine->folders["/srv/app/lib"] = FolderListing({}, 0, true, true);
    }
    Panel::run(tree->refresh(lib));
    p.settle();
    EXPECT_TRUE(tree->notices(*lib).empty());
    EXPECT_TRUE(p.outline()->uniformRowHeights());
}

// A narrow panel cuts a long root name in its middle, keeping both ends, and still gives the
// rename field room to type in.
TEST(FilePanel, ANarrowPanelKeepsBothEndsOfTheTitleAndARenameFieldToTypeIn) {
    Panel p({"inventory-service-with-a-long-name/", "notes.txt"});
    p.files.root().follow(p.root / "inventory-service-with-a-long-name", std::nullopt);
    p.settle();
    p.panel->resize(200, 400);
    p.settle();
    const QString title = p.panel->title()->text();
    EXPECT_TRUE(title.startsWith("inv") && title.endsWith("name") && title.contains(u'\u2026'))
        << title.toStdString();
    EXPECT_LE(p.panel->title()->fontMetrics().horizontalAdvance(title),
              p.panel->title()->contentsRect().width());

    p.files.root().follow(p.root, std::nullopt);
    ASSERT_TRUE(p.until([&] { return p.files.tree() && p.files.tree()->rootNode()->children; }));
    p.panel->resize(40, 400);
    p.settle();
    p.select({"notes.txt"});
    p.press(Qt::Key_F2);
    ASSERT_TRUE(p.field());
    EXPECT_GE(p.field()->width(), 60);
}

// A folder dropped from the file manager is selected at its new place once the tree lists it,
// and stays closed.
TEST(FilePanel, AFolderDroppedFromTheFileManagerIsSelectedWhereItLanded) {
    Panel p({"project/src/", "outside/pics/a.png"});
    p.files.root().follow(p.root / "project", std::nullopt);
    ASSERT_TRUE(p.until([&] { return p.files.tree() && p.files.tree()->rootNode()->children; }));
    p.outline()->model()->rowCount({});
    p.settle();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((p.root / "outside/pics").string()))});
    const QPoint below(20, 500);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(below, offered, &data, Qt::LeftButton, {});
    QApplication::sendEvent(p.outline()->viewport(), &enter);
    p.settle();
    QDragMoveEvent move(below, offered, &data, Qt::LeftButton, {});
    QApplication::sendEvent(p.outline()->viewport(), &move);
    p.settle();
    QDropEvent drop(below, offered, &data, Qt::LeftButton, {});
    QApplication::sendEvent(p.outline()->viewport(), &drop);
    ASSERT_TRUE(p.until([&] { return fs::exists(p.root / "project/pics/a.png"); }));
    ASSERT_TRUE(p.until([&] {
        const QModelIndexList rows = p.outline()->selectionModel()->selectedRows();
        return rows.size() == 1 && p.items()->node(rows.front()) &&
               p.items()->node(rows.front())->name() == "pics";
    }));
    EXPECT_FALSE(p.node("pics")->isExpanded);
}

} // namespace
} // namespace corvane::ui::testing
