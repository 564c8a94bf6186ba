#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Views/Files/FileAlertsView.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace corvane::ui {
namespace {

using testing::WindowFixture;

QPushButton *button(QDialog &dialog, const QString &title) {
    for (QPushButton *push : dialog.findChildren<QPushButton *>())
        if (push->text() == title)
            return push;
    return nullptr;
}

// New File and New Folder ask with a plain prompt titled for what they make, without a warning
// mark, its field wide enough for a path; Create makes the entry, folders on the way included.
TEST(FileAlertsView, ANewEntryIsAskedForWithAPlainPromptWideEnoughForAPath) {
    WindowFixture fixture;
    auto window = fixture.restoredWindow();
    window->files().root().follow(std::filesystem::path(fixture.folder.path().toStdString()),
                                  std::nullopt);
    fixture.settle();
    QWidget host;
    host.resize(900, 600);
    host.show();
    FileAlertsView view(window->files(), window->machines(), &host);

    for (const bool file : {true, false}) {
        const char *title = file ? "New File" : "New Folder";
        SCOPED_TRACE(title);
        if (file)
            window->files().operations().askForNewFile(std::nullopt);
        else
            window->files().operations().askForNewFolder(std::nullopt);
        fixture.settle();
        QDialog *prompt = view.shownDialog();
        ASSERT_TRUE(prompt);
        EXPECT_FALSE(qobject_cast<QMessageBox *>(prompt)) << "a prompt, not a warning";
        EXPECT_EQ(prompt->windowTitle().toStdString(), title);
        for (const QLabel *label : prompt->findChildren<QLabel *>())
            EXPECT_TRUE(label->pixmap().isNull()) << "no mark beside the text";
        auto *field = prompt->findChild<QLineEdit *>(QStringLiteral("newEntryName"));
        ASSERT_TRUE(field);
        EXPECT_GE(field->width(), FileAlertsView::nameFieldWidth);
        EXPECT_TRUE(fixture.waitFor([&] { return field->hasFocus(); }));
        // What is typed is what Create asks for: a name climbing out of the folder is refused.
        field->setText(QStringLiteral("notes/../../elsewhere"));
        QPushButton *create = button(*prompt, QStringLiteral("Create"));
        ASSERT_TRUE(create);
        EXPECT_TRUE(create->isDefault()) << "Return creates";
        create->click();
        EXPECT_TRUE(fixture.waitFor([&] {
            const auto &alert = window->files().alert();
            return alert && std::holds_alternative<WorkspaceFiles::Alert::Failed>(alert->value);
        }));
        window->files().setAlert(std::nullopt);
        EXPECT_TRUE(fixture.waitFor([&] { return !view.shownDialog(); }));
    }

    // Cancel closes the prompt and asks nothing more.
    window->files().operations().askForNewFile(std::nullopt);
    fixture.settle();
    ASSERT_TRUE(view.shownDialog());
    view.shownDialog()->findChild<QLineEdit *>()->setText(QStringLiteral("../never"));
    view.answer("Cancel");
    EXPECT_TRUE(fixture.waitFor([&] { return !window->files().alert() && !view.shownDialog(); }));
}

// A restored window's file alerts, over a window of their own.
struct WindowAlerts {
    WindowFixture fixture;
    std::unique_ptr<AppModel> window = fixture.restoredWindow();
    QWidget host;
    FileAlertsView view{window->files(), window->machines(), &host};
    WindowAlerts() {
        host.resize(900, 600);
        host.show();
    }
};

// The question before saving over a file that changed on disk is wide enough for its
// explanation: lines of a readable length, not a column of a few words.
TEST(FileAlertsView, TheChangedOnDiskQuestionIsWideEnoughForItsText) {
    WindowAlerts alerts;
    auto &[fixture, window, host, view] = alerts;
    window->files().setAlert(WorkspaceFiles::Alert{WorkspaceFiles::Alert::Overwrite{}});
    fixture.settle();
    auto *box = qobject_cast<QMessageBox *>(view.shownDialog());
    ASSERT_TRUE(box);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    auto *text = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->text().isEmpty());
    EXPECT_GE(text->width(), std::min(400, text->fontMetrics().horizontalAdvance(text->text())));
    window->files().setAlert(std::nullopt);
    EXPECT_TRUE(fixture.waitFor([&] { return !view.shownDialog(); }));
}

// A Return meant for something else a moment earlier (the rename field) never confirms what
// cannot be undone: where a question's buttons delete, replace or overwrite, Return presses
// Cancel, or the plain button beside them; Escape still cancels, and the buttons keep their order.
TEST(FileAlertsView, ReturnNeverConfirmsWhatCannotBeUndone) {
    WindowAlerts alerts;
    auto &[fixture, window, host, view] = alerts;
    const Removal removal{
        {FileLocation{std::nullopt, "/work/notes.md"}}, {"notes.md"}, std::nullopt, std::nullopt};
    const MachineID box = MachineID::fromIdentity("build-box");
    using Alert = WorkspaceFiles::Alert;
    const struct {
        const char *what;
        Alert alert;
        std::vector<QString> buttons;
        QString pressedByReturn;
    } cases[] = {
        {"the changed-on-disk question",
         Alert{Alert::Overwrite{}},
         {"Save Anyway", "Cancel"},
         "Cancel"},
        {"the access-list question",
         Alert{Alert::DropAccessList{}},
         {"Save Anyway", "Cancel"},
         "Cancel"},
        {"a removal", Alert{Alert::Remove{removal}}, {"Move to Trash", "Cancel"}, "Cancel"},
        {"a removal on another computer",
         Alert{Alert::Remove{Removal{{FileLocation{box, "/srv/work"}}, {}, box, "build-box"}}},
         {"Delete", "Cancel"},
         "Cancel"},
        {"a drop onto taken names",
         Alert{Alert::ReplaceOnDrop{}},
         {"Replace", "Keep Both", "Stop"},
         "Keep Both"},
        {"closing unsaved changes",
         Alert{Alert::CloseUnsaved{}},
         {"Save", "Don\u2019t Save", "Cancel"},
         "Save"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        window->files().setAlert(c.alert);
        fixture.settle();
        auto *box = qobject_cast<QMessageBox *>(view.shownDialog());
        ASSERT_TRUE(box);
        QList<QAbstractButton *> shown = box->buttons();
        std::sort(shown.begin(), shown.end(), [](QAbstractButton *a, QAbstractButton *b) {
            return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
        });
        std::vector<QString> titles;
        for (QAbstractButton *each : shown)
            titles.push_back(each->text());
        EXPECT_EQ(titles, c.buttons) << "the buttons keep their order";
        ASSERT_TRUE(box->defaultButton());
        EXPECT_EQ(box->defaultButton()->text(), c.pressedByReturn);
        window->files().setAlert(std::nullopt);
        EXPECT_TRUE(fixture.waitFor([&] { return !view.shownDialog(); }));
    }

    // Return and Escape on the removal both answer Cancel.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        window->files().setAlert(Alert{Alert::Remove{removal}});
        fixture.settle();
        auto *shown = qobject_cast<QMessageBox *>(view.shownDialog());
        ASSERT_TRUE(shown);
        QString pressed;
        QObject::connect(shown, &QMessageBox::buttonClicked,
                         [&pressed](QAbstractButton *button) { pressed = button->text(); });
        QTest::keyClick(shown, key);
        EXPECT_TRUE(
            fixture.waitFor([&] { return !window->files().alert() && !view.shownDialog(); }));
        EXPECT_EQ(pressed, "Cancel");
    }
}

} // namespace
} // namespace corvane::ui
