/*
 * Drives the New Session sheet as a user would, on a real MainWindow with models, launcher and
 * remote service supplied by NewSessionFixture. A request to the session entry, or the menu
 * command, sets a visibility flag in the window model; the attached sheet follows that flag in
 * both directions. The tests let the event loop run after an action before they look at widgets,
 * and settle the fixture where a result comes from work beyond it. Sheets are looked up afresh
 * after reopening, because each opening has its own model.
 */
#include "NewSession/NewSessionFixture.h"

#include "CorvaneUI/Machines/RemoteFolderModel.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Views/Common/BusySpinner.h"
#include "CorvaneUI/Views/Common/FirstBaseline.h"
#include "CorvaneUI/Views/Common/RemoteFolderSheet.h"
#include "CorvaneUI/Views/NewSession/NewSessionSheet.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/MenuCommands.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/WindowModel/NewSessionEntry.h"
#include "CorvaneUI/WindowModel/NewSessionModel.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using core::MachineState;
using testing::machineStatus;
using testing::NewSessionFixture;
using testing::remoteMachine;
using Path = std::optional<std::filesystem::path>;

// Goes through the window's whole tree of children and passes over hidden sheets, since one that
// was closed may still be a child for a while. Returns null when none is showing. The window's
// object tree owns the sheet, so the pointer should not be used once the sheet has closed.
NewSessionSheet *openNewSessionSheet(QWidget &window) {
    for (auto *sheet : window.findChildren<NewSessionSheet *>())
        if (sheet->isVisible())
            return sheet;
    return nullptr;
}

// Reports Claude Code as installed and says nothing of any other agent. Codex is thus left
// unchecked, which the form test relies on to see its "Checking" note.
void setClaudeReady(NewSessionFixture &f) {
    f.actions.runner.runner->installations().setAvailability(
        {{ProviderInstance::local(ProviderID::claudeCode),
          ProviderAvailability::installed("/bin/claude", "2.0", ProviderCapabilities::resume())}});
}

TEST(NewSessionSheet, TheMenuCommandOpensTheSheetAndCancelClosesIt) {
    NewSessionFixture f;
    AppModel &app = f.window();
    MainWindow window;
    std::vector<std::string> passedOn;
    // Has to be set before the two attach calls. They put themselves in front of this handler and
    // hand on what is not theirs; assigning it afterwards would replace them.
    window.onCommand = [&](const std::string &id) { passedOn.push_back(id); };
    NewSessionSheet::attach(window, ViewServices::newSessionFacets(app),
                            ViewServices::newSession(app));
    MenuCommands::attach(window, app, {});
    window.show();

    window.onCommand("toggleSidebar");
    EXPECT_EQ(passedOn, std::vector<std::string>{"toggleSidebar"}) << "other commands pass on";
    window.onCommand("newSession");
    EventLoop::drain();
    NewSessionSheet *sheet = openNewSessionSheet(window);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(app.flags().newSessionVisible());
    EXPECT_EQ(sheet->width(), 480);
    // Leaves a mark in this sheet's model. After the reopening the folder must be the second one,
    // so nothing of the cancelled form has been carried over.
    sheet->model().setDirectory(Path("/tmp/first"));

    sheet->cancelButton()->click();
    EventLoop::drain();
    EXPECT_FALSE(app.flags().newSessionVisible());
    EXPECT_FALSE(openNewSessionSheet(window));

    app.newSessionEntry().show(Path("/tmp/second"));
    EventLoop::drain();
    sheet = openNewSessionSheet(window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->model().directory(), Path("/tmp/second")) << "a fresh model each time";
    // Closes the sheet from the other side, through the flag and not through a button.
    app.flags().setNewSessionVisible(false);
    EventLoop::drain();
    EXPECT_FALSE(openNewSessionSheet(window)) << "the window model can close it too";
    f.settle();
}

// Choose… opens at the folder chosen already, else at the home folder, not the folder the
// program was started in.
TEST(NewSessionSheet, ChooseOpensAtTheChosenFolderElseAtHome) {
    NewSessionFixture f;
    AppModel &app = f.window();
    MainWindow window;
    NewSessionSheet::attach(window, ViewServices::newSessionFacets(app),
                            ViewServices::newSession(app));
    window.show();
    // Moves the working directory away from the home folder, so that a panel opening at the
    // working directory cannot pass for one opening at home. This applies to the whole process.
    QDir::setCurrent(QDir::tempPath());
    // The empty path stands for no folder chosen and expects the home folder; the second round
    // expects the fixture's own folder.
    for (const Path &chosen : {Path(), Path(f.actions.fixture.folder.path().toStdString())}) {
        app.newSessionEntry().show(chosen);
        EventLoop::drain();
        NewSessionSheet *sheet = openNewSessionSheet(window);
        ASSERT_TRUE(sheet);
        sheet->chooseButton()->click();
        EventLoop::drain();
        ASSERT_TRUE(sheet->folderPanel());
        // Canonical paths are compared because a temporary folder may be reached through a
        // symbolic link, and two spellings of one folder would otherwise differ.
        EXPECT_EQ(QDir(sheet->folderPanel()->directory()).canonicalPath(),
                  QDir(chosen ? QString::fromStdString(chosen->string()) : QDir::homePath())
                      .canonicalPath());
        // The panel is dismissed before its sheet, and the sheet is then closed by the flag so
        // that the next round opens a new one.
        sheet->folderPanel()->reject();
        app.flags().setNewSessionVisible(false);
        EventLoop::drain();
    }
    f.settle();
}

TEST(NewSessionSheet, TheFormFollowsTheChoicesAndStartsTheSession) {
    NewSessionFixture f;
    setClaudeReady(f);
    // An earlier session in this folder is what makes it appear among the recent folders of the
    // picker.
    f.addIndexed("claude:old", "/work/app");
    const SessionKey launched = SessionKey::launch(testing::executionID(1));
    // Prepares the launcher's answer before Start is clicked. The session opened at the end must
    // carry this very key, which ties it to this launch and not to the indexed one.
    f.actions.runner.launcher->launches.push_back(
        {testing::execution(1, ExecutionHost::tmux("/s", "a")), launched});
    AppModel &app = f.window();
    MainWindow window;
    NewSessionSheet::attach(window, ViewServices::newSessionFacets(app),
                            ViewServices::newSession(app));
    window.show();
    app.newSessionEntry().show();
    EventLoop::drain();
    NewSessionSheet *sheet = openNewSessionSheet(window);
    ASSERT_TRUE(sheet);
    f.settle();

    // Asks whether the row is hidden within the sheet, whatever the state of the windows around
    // it.
    EXPECT_FALSE(sheet->machinePicker()->isVisibleTo(sheet)) << "no remote computers: no row";
    EXPECT_EQ(sheet->folderLine()->text(), "No folder chosen");
    EXPECT_EQ(sheet->folderPicker()->currentText(), "Select a Folder");
    EXPECT_FALSE(sheet->startButton()->isEnabled());
    EXPECT_TRUE(sheet->agentButton(ProviderID::claudeCode)->isChecked());
    EXPECT_FALSE(sheet->statusNoteLabel()->isVisibleTo(sheet)) << "a ready agent has no note";

    // The picker shows the last part of the path, "app" for /work/app. findText gives -1 when
    // there is no such entry, hence the check before the index is used.
    const int recent = sheet->folderPicker()->findText("app");
    ASSERT_GE(recent, 0) << "the recent folder is offered";
    sheet->folderPicker()->setCurrentIndex(recent);
    // Qt emits activated for a choice by the user, not for setCurrentIndex, so the test sends the
    // signal itself. Without it the form would not learn of the choice.
    Q_EMIT sheet->folderPicker()->activated(recent);
    EventLoop::drain();
    // The model's path ends in a slash and the line shown to the user does not. Filesystem paths
    // with and without that slash compare unequal, so the expected value has to include it.
    EXPECT_EQ(sheet->model().directory(), Path("/work/app/"));
    EXPECT_EQ(sheet->folderLine()->text(), "/work/app");
    EXPECT_TRUE(sheet->startButton()->isEnabled());

    sheet->agentButton(ProviderID::codex)->click();
    EventLoop::drain();
    EXPECT_EQ(sheet->model().provider(), ProviderID::codex);
    EXPECT_EQ(sheet->statusNoteLabel()->text(), "Checking Codex\u2026");
    // A check under way turns a spinner beside its sentence.
    auto *spinner = dynamic_cast<BusySpinner *>(
        sheet->statusNoteLabel()->parentWidget()->findChild<QWidget *>("noteSpinner"));
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isVisibleTo(sheet));
    EXPECT_TRUE(spinner->isTurning());
    EXPECT_FALSE(sheet->startButton()->isEnabled());
    // Back to the ready agent, since Start is disabled while an agent is still being checked.
    sheet->agentButton(ProviderID::claudeCode)->click();
    EventLoop::drain();

    sheet->startButton()->click();
    EventLoop::drain();
    // The sheet is gone before the fixture is settled: it does not wait for the session, which is
    // looked for only after that.
    EXPECT_FALSE(openNewSessionSheet(window));
    f.settle();
    ASSERT_TRUE(app.tabs().openSession());
    EXPECT_EQ(app.tabs().openSession()->key(), launched);
}

TEST(NewSessionSheet, ARemoteComputerThatCannotTakeASessionDisablesChooseAndStart) {
    NewSessionFixture f;
    setClaudeReady(f);
    const Machine studio = remoteMachine("studio-identity", "studio");
    f.machines.apply({machineStatus(studio, MachineState::off())}, true);
    // The project belongs to a local folder, not to the one on studio. That brings up the projects
    // row with nothing to tick in it, and so the word "None".
    f.project("Site", {ProjectKey::local("/elsewhere")});
    AppModel &app = f.window();
    MainWindow window;
    NewSessionSheet::attach(window, ViewServices::newSessionFacets(app),
                            ViewServices::newSession(app));
    window.show();
    // The last field names the computer, so the sheet opens with studio already selected.
    app.newSessionEntry().show(
        ProjectRef{"/srv/app", std::nullopt, std::nullopt, std::nullopt, false, studio.id()});
    EventLoop::drain();
    NewSessionSheet *sheet = openNewSessionSheet(window);
    ASSERT_TRUE(sheet);

    EXPECT_TRUE(sheet->machinePicker()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->machinePicker()->count(), 2);
    // Index 0 is this computer and index 1 is studio.
    EXPECT_EQ(sheet->machinePicker()->currentIndex(), 1);
    EXPECT_EQ(sheet->machineNoteLabel()->text().toStdString(),
              "studio is not connected, so a session can't start there now. Connect it in "
              "Settings \u203a Remote Computers.");
    EXPECT_FALSE(sheet->statusNoteLabel()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->chooseButton()->isEnabled());
    EXPECT_FALSE(sheet->startButton()->isEnabled());
    EXPECT_TRUE(sheet->projectBoxes().empty());
    bool showsNone = false;
    // Goes through the labels because the word has no accessor on the sheet. The assignment binds
    // last, so a label counts when its text matches and it is visible.
    for (QLabel *label : sheet->findChildren<QLabel *>())
        showsNone |= label->text() == "None" && label->isVisibleTo(sheet);
    EXPECT_TRUE(showsNone) << "projects exist, none applies";

    // Stands for the user picking this computer. The model then holds no machine at all, which is
    // how the local one is expressed, and the restrictions of the remote one are lifted.
    Q_EMIT sheet->machinePicker()->activated(0);
    EventLoop::drain();
    EXPECT_EQ(sheet->model().machine(), std::nullopt);
    EXPECT_FALSE(sheet->machineNoteLabel()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->chooseButton()->isEnabled());
    EXPECT_EQ(sheet->chooseButton()->toolTip(), "Choose any folder on disk");
    app.flags().setNewSessionVisible(false);
    EventLoop::drain();
    f.settle();
}

// The grid's cells align on their first text baseline: each row's label stands on the line of
// the first text of its control, whatever the control draws around it.
TEST(NewSessionSheet, EachLabelStandsOnTheFirstBaselineOfItsRow) {
    NewSessionFixture f;
    setClaudeReady(f);
    // The remote computer and the project are there to bring up the "Run on:" and "Projects:"
    // rows; without them there would be fewer rows to compare.
    const Machine studio = remoteMachine("studio-identity", "studio");
    f.machines.apply({machineStatus(studio, MachineState::off())}, true);
    f.project("Site", {ProjectKey::local("/elsewhere")});
    AppModel &app = f.window();
    MainWindow window;
    NewSessionSheet::attach(window, ViewServices::newSessionFacets(app),
                            ViewServices::newSession(app));
    window.show();
    app.newSessionEntry().show();
    EventLoop::drain();
    NewSessionSheet *sheet = openNewSessionSheet(window);
    ASSERT_TRUE(sheet);
    f.settle();
    // Positions are read below, so the sheet must be on screen and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));

    const auto label = [&](const QString &text) -> QWidget * {
        for (QLabel *each : sheet->findChildren<QLabel *>())
            if (each->text() == text && each->isVisibleTo(sheet))
                return each;
        return nullptr;
    };
    // Turns a baseline measured inside a widget into a height in the sheet, so that widgets of
    // different sizes can be compared. A label at 104 with its baseline at 14 and a picker at 100
    // with its baseline at 18 both give 118. The fallback to 0 merely lets the sum go on after the
    // failed check is recorded.
    const auto baseline = [&](QWidget *widget) {
        const auto line = FirstBaseline::of(*widget);
        EXPECT_TRUE(line);
        return widget->mapTo(sheet, QPoint(0, line.value_or(0))).y();
    };
    const std::pair<QString, QWidget *> rows[] = {
        {"Run on:", sheet->machinePicker()},
        {"Folder:", sheet->folderPicker()},
        {"Agent:", sheet->agentButton(ProviderID::claudeCode)},
        {"Projects:", label("None")},
    };
    // Negative until the first row has been measured: that row sets the edge, and the later ones
    // must match it.
    int right = -1;
    for (const auto &[text, control] : rows) {
        SCOPED_TRACE(text.toStdString());
        QWidget *name = label(text);
        ASSERT_TRUE(name && control);
        EXPECT_EQ(baseline(name), baseline(control));
        // The right edge is compared and not the left one, because the texts differ in length.
        const int end = name->mapTo(sheet, QPoint(name->width(), 0)).x();
        if (right >= 0) {
            EXPECT_EQ(end, right) << "the labels' column ends as one";
        }
        right = end;
    }
    app.flags().setNewSessionVisible(false);
    EventLoop::drain();
    f.settle();
}

// On another computer Choose… opens the remote folder picker: a folder it finds there becomes
// the session's folder; Cancel closes it and leaves the folder as it was.
TEST(NewSessionSheet, ChooseOnAComputerPicksAFolderThere) {
    NewSessionFixture f;
    const Machine studioBox = remoteMachine("studio-identity", "studio");
    // The service knows this one path. The sheet's first folder has no entry, which is why the
    // picker's opening check reports that no folder is there.
    f.service.folders["~/site"] =
        core::RemoteFolderAnswer{core::RemoteFolderAnswer::Exists{"/home/dev/site"}};
    // Connected and with an agent reported, this computer can take a session, so Choose is
    // enabled, unlike for the one that is off.
    f.machines.apply({machineStatus(studioBox, MachineState::connected(),
                                    testing::factsWith({ProviderID::claudeCode}))},
                     true);
    AppModel &app = f.window();
    MainWindow window;
    NewSessionSheet::attach(window, ViewServices::newSessionFacets(app),
                            ViewServices::newSession(app));
    window.show();
    app.newSessionEntry().show(ProjectRef{"/home/dev/old", std::nullopt, std::nullopt, std::nullopt,
                                          false, studioBox.id()});
    EventLoop::drain();
    NewSessionSheet *sheet = openNewSessionSheet(window);
    ASSERT_TRUE(sheet);
    f.settle();
    ASSERT_TRUE(sheet->chooseButton()->isEnabled());

    // Settles again and again until the answer has enabled the button, but 50 times at most, so a
    // lost answer fails the check that follows and does not hang the test.
    auto waitForAnswer = [&](RemoteFolderSheet *picker) {
        for (int round = 0; round < 50 && !picker->confirmButton()->isEnabled(); ++round)
            f.settle();
    };
    sheet->chooseButton()->click();
    EventLoop::drain();
    RemoteFolderSheet *picker = sheet->remoteFolderSheet();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->presented().title, "Folder on studio");
    EXPECT_EQ(picker->presented().prompt, "Where the new session starts.");
    EXPECT_EQ(picker->confirmButton()->text(), "Choose");
    // The home folder is written as a tilde: /home/dev/old becomes ~/old.
    EXPECT_EQ(picker->pathField()->text(), "~/old") << "starts from the chosen folder";
    f.settle();
    EXPECT_EQ(picker->presented().message, "No folder at that path on studio.")
        << "the start path is checked at once";

    // Selecting the old path first makes the typed one replace it; otherwise the two would run
    // together.
    picker->pathField()->selectAll();
    QTest::keyClicks(picker->pathField(), "~/site");
    QTest::keyClick(picker->pathField(), Qt::Key_Return);
    waitForAnswer(picker);
    ASSERT_TRUE(picker->confirmButton()->isEnabled());
    picker->confirmButton()->click();
    EventLoop::drain();
    // The model gets the full path from the service's answer, not the text that was typed, while
    // the folder line goes on showing the short form.
    EXPECT_EQ(sheet->model().directory(), Path("/home/dev/site"));
    EXPECT_FALSE(sheet->remoteFolderSheet());
    EXPECT_EQ(sheet->folderLine()->text(), "~/site");

    sheet->chooseButton()->click();
    EventLoop::drain();
    // The first picker is gone after Choose, so the pointer has to be fetched anew.
    picker = sheet->remoteFolderSheet();
    ASSERT_TRUE(picker);
    picker->cancelButton()->click();
    EventLoop::drain();
    EXPECT_FALSE(sheet->remoteFolderSheet());
    EXPECT_EQ(sheet->model().directory(), Path("/home/dev/site")) << "cancel changes nothing";
    EXPECT_TRUE(sheet->isVisible()) << "the New Session sheet stays";
    app.flags().setNewSessionVisible(false);
    EventLoop::drain();
    f.settle();
}

} // namespace
} // namespace corvane::ui
