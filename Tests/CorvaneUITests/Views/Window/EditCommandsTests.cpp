/*
 * Hands command names and a widget to EditCommands::run, then reads the outcome from the widget,
 * the clipboard or the bytes a terminal sends. The result tells whether the name is an Edit
 * command, not whether anything changed: it is true for a cut that does nothing and false for
 * "quit". The clipboard is shared by the whole process, so the order of steps matters where one
 * reads what an earlier one left there. The about box is checked apart, as plain data that needs
 * no widget.
 */
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"
#include "CorvaneUI/Views/Window/EditCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

// The Edit menu's clipboard items act on whatever has the keyboard: a field, an editor or a
// terminal (through its viewport, which is what holds the focus inside it).
TEST(EditCommands, ClipboardItemsActOnTheFieldEditorOrTerminalThatHasTheKeyboard) {
    QClipboard *clipboard = QGuiApplication::clipboard();

    QLineEdit field(QStringLiteral("a folder name"));
    EXPECT_TRUE(EditCommands::run("selectAll", &field));
    EXPECT_TRUE(EditCommands::run("cut", &field));
    EXPECT_EQ(clipboard->text(), QStringLiteral("a folder name"));
    EXPECT_TRUE(field.text().isEmpty());
    // The cut emptied the field and left its text on the clipboard, so this paste can only restore
    // the name from there.
    EXPECT_TRUE(EditCommands::run("paste", &field));
    EXPECT_EQ(field.text(), QStringLiteral("a folder name"));

    QPlainTextEdit editor(QStringLiteral("line one"));
    EditCommands::run("selectAll", editor.viewport());
    EditCommands::run("copy", editor.viewport());
    EXPECT_EQ(clipboard->text(), QStringLiteral("line one"));

    CorvaneTerminalView terminal;
    std::string typed;
    // Pasting into a terminal shows up as bytes sent out here, not as text on its screen; they are
    // appended, so a paste arriving in pieces still adds up.
    terminal.onTyped = [&](std::string bytes) { typed += bytes; };
    terminal.resize(400, 200);
    terminal.feedNow("$ ls\r\nREADME\r\n$ ");
    EditCommands::run("selectAll", terminal.viewport());
    EXPECT_TRUE(terminal.selection().active());
    EditCommands::run("copy", terminal.viewport());
    const QString copied = clipboard->text();
    // Rows fed with "\r\n" are copied with "\n" between them. Only the start is compared, so
    // blanks after the last prompt do not matter.
    EXPECT_TRUE(copied.startsWith(QStringLiteral("$ ls\nREADME\n$"))) << copied.toStdString();
    // A word the terminal never showed: a cut that copied anything from it would replace this.
    clipboard->setText(QStringLiteral("kept"));
    EXPECT_TRUE(EditCommands::run("cut", &terminal)) << "a terminal cannot cut: nothing happens";
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
    clipboard->setText(QStringLiteral("make test"));
    EditCommands::run("paste", &terminal);
    EXPECT_EQ(typed, "make test");

    EXPECT_FALSE(EditCommands::run("quit", &field)) << "not an Edit item";
    EXPECT_TRUE(EditCommands::run("copy", nullptr)) << "nothing has the keyboard: nothing to do";
}

// Select All in a list selects what the list's own Ctrl+A does: every row where several may be
// selected, nothing new where one only may be; the clipboard items leave a list alone.
TEST(EditCommands, SelectAllInAListSelectsAsTheListsOwnKeyDoes) {
    struct Case {
        const char *what;
        QAbstractItemView::SelectionMode mode;
        int selected;
    };
    const Case cases[]{
        {"several rows", QAbstractItemView::ExtendedSelection, 3},
        {"one row only", QAbstractItemView::SingleSelection, 1},
        {"no rows", QAbstractItemView::NoSelection, 0},
    };
    for (const Case &c : cases) {
        QListWidget list;
        list.addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        list.setSelectionMode(c.mode);
        // Must follow setSelectionMode, since the mode decides whether the current row is also
        // selected. With one row only, "two" is already selected and the count stays 1; with
        // several, it goes from 1 to 3.
        list.setCurrentRow(1);
        EXPECT_TRUE(EditCommands::run("selectAll", list.viewport())) << c.what;
        EXPECT_EQ(list.selectedItems().size(), c.selected) << c.what;
        EXPECT_TRUE(EditCommands::run("cut", &list)) << c.what;
        EXPECT_EQ(list.count(), 3) << c.what;
    }
}

TEST(EditCommands, TheAboutBoxNamesTheProgramItsVersionAndItsLicence) {
    const AlertSpec about = EditCommands::about("0.1.0", "7");
    EXPECT_EQ(about.title, "About Corvane");
    EXPECT_NE(about.body.find("Corvane 0.1.0 (build 7)"), std::string::npos);
    EXPECT_NE(about.body.find("Licence:"), std::string::npos);
    EXPECT_EQ(about.buttons, std::vector<std::string>{"OK"});
}

} // namespace
} // namespace corvane::ui
