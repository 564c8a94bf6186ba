#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/Views/Sheets/RenameSessionSheet.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;

RenameSessionSheet *openRenameSheet(QWidget &window) {
    return window.findChild<RenameSessionSheet *>();
}

std::string storedName(ActionsFixture &f) {
    return f.fixture.store.session(key("claude:a"))->displayName();
}

TEST(RenameSessionSheet, TheSheetFollowsTheRenamingSessionAndHandsOverWhatWasTyped) {
    struct Case {
        std::string name;
        std::function<void(RenameSessionSheet &)> answer;
        // The name the session shows afterwards; "hello" is its automatic name.
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"a typed name, trimmed by the store",
         [](RenameSessionSheet &sheet) {
             sheet.nameField()->setText("  Release notes ");
             sheet.renameButton()->click();
         },
         "Release notes"},
        {"Return in the field renames as typed",
         [](RenameSessionSheet &sheet) {
             sheet.nameField()->setText("Quick fix");
             QTest::keyClick(sheet.nameField(), Qt::Key_Return);
         },
         "Quick fix"},
        {"only spaces count as no name",
         [](RenameSessionSheet &sheet) {
             sheet.nameField()->setText("   ");
             sheet.renameButton()->click();
         },
         "hello"},
        {"the automatic name", [](RenameSessionSheet &sheet) { sheet.automaticButton()->click(); },
         "hello"},
        {"cancel keeps the name",
         [](RenameSessionSheet &sheet) {
             sheet.nameField()->setText("Not this");
             sheet.cancelButton()->click();
         },
         "Earlier name"},
        {"escape cancels too",
         [](RenameSessionSheet &sheet) {
             sheet.nameField()->setText("Not this");
             QTest::keyClick(&sheet, Qt::Key_Escape);
         },
         "Earlier name"},
    };
    for (const Case &c : cases) {
        ActionsFixture f;
        f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
        f.fixture.store.setUserName("Earlier name", key("claude:a"));
        AppModel &app = f.window(WindowID::primary(), false);
        QWidget window;
        window.show();
        RenameSessionSheet::present(ViewServices::renameSheet(app), window);
        f.settle();
        EXPECT_FALSE(openRenameSheet(window)) << c.name;

        app.questions().setRenamingSession(*f.fixture.store.session(key("claude:a")));
        f.settle();
        RenameSessionSheet *sheet = openRenameSheet(window);
        ASSERT_TRUE(sheet && sheet->isVisible()) << c.name;
        EXPECT_EQ(sheet->nameField()->text().toStdString(), "Earlier name") << c.name;
        EXPECT_TRUE(sheet->nameField()->hasFocus() ||
                    QApplication::focusWidget() == sheet->nameField())
            << c.name;

        c.answer(*sheet);
        f.settle();
        EXPECT_FALSE(app.questions().renamingSession()) << c.name;
        EXPECT_FALSE(openRenameSheet(window) && openRenameSheet(window)->isVisible()) << c.name;
        EXPECT_EQ(storedName(f), c.shown) << c.name;
    }
}

// A sheet still open when its window's model goes: its answer reaches nothing of the model, and
// the session keeps its name.
TEST(RenameSessionSheet, ASheetOutlivingItsWindowsModelAnswersNowhere) {
    const std::pair<const char *, std::function<void(RenameSessionSheet &)>> answers[] = {
        {"rename", [](RenameSessionSheet &sheet) { sheet.renameButton()->click(); }},
        {"automatic name", [](RenameSessionSheet &sheet) { sheet.automaticButton()->click(); }},
        {"cancel", [](RenameSessionSheet &sheet) { sheet.cancelButton()->click(); }},
    };
    for (const auto &[what, answer] : answers) {
        ActionsFixture f;
        f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
        f.fixture.store.setUserName("Earlier name", key("claude:a"));
        AppModel &app = f.window(WindowID::primary(), false);
        QWidget window;
        window.show();
        RenameSessionSheet::present(ViewServices::renameSheet(app), window);
        app.questions().setRenamingSession(*f.fixture.store.session(key("claude:a")));
        f.settle();
        RenameSessionSheet *sheet = openRenameSheet(window);
        ASSERT_TRUE(sheet && sheet->isVisible()) << what;

        f.windows.clear();
        f.settle();
        sheet->nameField()->setText("Too late");
        answer(*sheet);
        f.settle();
        EXPECT_EQ(storedName(f), "Earlier name") << what;
    }
}

TEST(RenameSessionSheet, TheNoteNamesTheSessionsAgent) {
    EXPECT_EQ(RenameSessionSheet::note(ProviderID::codex),
              "Renaming changes nothing in the Codex conversation.");
    EXPECT_EQ(RenameSessionSheet::note(ProviderID::claudeCode),
              "Renaming changes nothing in the Claude Code conversation.");
}

} // namespace
} // namespace corvane::ui
