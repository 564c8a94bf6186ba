/*
 * Checks when a window tells the user that the phone console is running, and what its bar offers.
 * PhoneWindow joins a stored welcome state, a phone console and an AppModel; the tests change the
 * console's status or the welcome state and then ask the model whether the notice shows or a
 * question waits. The last test puts a PhoneNoticeBar over the same model and presses its buttons,
 * so a click travels back through the model to the settings callback or the stored flag.
 */
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/Views/Notices/NoticeBar.h"
#include "CorvaneUI/Views/Notices/PhoneNoticeBar.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/WelcomePane.h"
#include "Phone/PhoneConsoleFixture.h"
#include "WindowModel/WindowFixture.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::PhoneConsoleFixture;
using testing::WindowFixture;

// A window over a phone console, in an installation that still owes the phone notice.
struct PhoneWindow {
    // The order of the members matters: each is built from, or points to, ones above it, and
    // destruction runs the other way. `defaults` takes its path from `phone.root`, `welcome`
    // points to `defaults`, and `model` gets pointers to `welcome` and the console.
    WindowFixture f;
    PhoneConsoleFixture phone;
    DefaultsStore defaults{(phone.root / "welcome.json").string()};
    std::unique_ptr<WelcomeState> welcome;
    std::unique_ptr<AppModel> model;
    std::vector<std::string> settingsShown;

    // `welcoming`: the installation is new and still in its welcome, with a session listed.
    explicit PhoneWindow(bool owed = true, bool welcoming = false) {
        // An answer is pressed on real time, so that nothing waits on the test's clock.
        phone.rebuild([](PhoneConsole::Services &s) {
            s.pressClock = std::make_shared<core::SystemClock>();
        });
        // The stored values are written before the WelcomeState is made over them, so it finds
        // them whether it reads at construction or later.
        defaults.setString(WelcomeState::phoneNoticeKey, owed ? "show" : "done");
        if (welcoming) {
            defaults.setBoolean(WelcomeState::finishedKey, false);
            f.addSession("claude:a", "2026-12-16 10:00:00.000");
        }
        welcome = std::make_unique<WelcomeState>(&defaults);
        WindowContext context = f.context();
        context.welcome = welcome.get();
        context.phone = phone.console.get();
        // The callback captures `this`, so a PhoneWindow has to stay where it was built.
        context.showSettings = [this](const std::string &tab) { settingsShown.push_back(tab); };
        model = std::make_unique<AppModel>(WindowID::primary(), context);
        model->setWindows(&f.peers);
        model->start();
        f.settle();
    }
    ~PhoneWindow() {
        // The model goes first, and the fixture settles while the console, the welcome state and
        // the defaults the model pointed to still exist.
        model.reset();
        f.settle();
    }
};

// The name inside, with its own curly quotes, is exactly the one the test hands to
// PhoneConsoleStatus::running.
const std::string upText =
    "Corvane is now in your Claude app as Corvane \u00b7 desk \u201cwork\u201d. Write "
    "\u201clist\u201d to it, on your phone or your computer, to see and resume your sessions. "
    "Settings \u203a Claude App turns it off.";

TEST(PhoneNotice, ShowsOnlyWhileTheConsoleRunsAndNamesItUnchanged) {
    PhoneWindow w;
    // The notice is owed during the whole loop, so the status alone keeps it away.
    const PhoneConsoleStatus silent[] = {
        PhoneConsoleStatus::off(),
        PhoneConsoleStatus::starting(),
        PhoneConsoleStatus::notUp(),
        PhoneConsoleStatus::restarting("It quit."),
        PhoneConsoleStatus::unavailable("No."),
        PhoneConsoleStatus::gaveUp("No."),
    };
    for (const auto &status : silent) {
        w.phone.console->setStatus(status);
        EXPECT_FALSE(w.model->showsPhoneNotice()) << status.words();
        EXPECT_FALSE(w.model->phoneNoticeText()) << status.words();
    }
    w.phone.console->setStatus(PhoneConsoleStatus::running("Corvane \u00b7 desk \u201cwork\u201d"));
    // Nothing settles between the status change and this check: the model has to answer from the
    // current status at once.
    EXPECT_TRUE(w.model->showsPhoneNotice());
    EXPECT_EQ(w.model->phoneNoticeText(), upText);
    EXPECT_FALSE(w.model->phoneQuestionWaits());

    // Dismissed for good: stored once, and nothing more the second time.
    w.model->dismissPhoneNotice();
    EXPECT_FALSE(w.model->showsPhoneNotice());
    EXPECT_EQ(w.defaults.string(WelcomeState::phoneNoticeKey), "done");
    // A value the model would not write itself: if the second dismissal stored "done" again, the
    // marker would be gone.
    w.defaults.setString(WelcomeState::phoneNoticeKey, "marker");
    w.model->dismissPhoneNotice();
    EXPECT_EQ(w.defaults.string(WelcomeState::phoneNoticeKey), "marker");
    // The text stays while the console runs; only the flag hides it.
    EXPECT_EQ(w.model->phoneNoticeText(), upText);
}

TEST(PhoneNotice, WaitsWhileTheWelcomesListNoteShows) {
    PhoneWindow w(true, true);
    ASSERT_TRUE(w.f.waitFor([&] { return w.model->welcomePane().showsWelcomeListNote(); }));
    w.phone.console->setStatus(PhoneConsoleStatus::running("Corvane \u00b7 desk"));
    // The console runs and the notice is owed, so the list note is what holds it back.
    EXPECT_FALSE(w.model->showsPhoneNotice());
    w.welcome->dismissListNote();
    EXPECT_TRUE(w.model->showsPhoneNotice());
}

TEST(PhoneNotice, AWindowWithoutAConsoleShowsNothing) {
    WindowFixture f;
    DefaultsStore defaults{
        (std::filesystem::path(f.folder.path().toStdString()) / "d.json").string()};
    // The notice is owed here as well, which leaves the missing console as the reason for the
    // silence.
    defaults.setString(WelcomeState::phoneNoticeKey, "show");
    WelcomeState welcome(&defaults);
    WindowContext context = f.context();
    context.welcome = &welcome;
    AppModel model(WindowID::primary(), context);
    EXPECT_FALSE(model.showsPhoneNotice());
    EXPECT_FALSE(model.phoneNoticeText());
    EXPECT_FALSE(model.phoneQuestionWaits());
}

TEST(PhoneNoticeBar, TheWaitingQuestionTakesThePlaceOfTheNoticeAndOffersSettings) {
    PhoneWindow w;
    PhoneNoticeBar bar(ViewServices::phoneNotice(*w.model));
    // With nothing to say there is no inner bar and the outer widget hides itself, so bar() is
    // null and has to be fetched again after every change.
    EXPECT_EQ(bar.bar(), nullptr);
    EXPECT_TRUE(bar.isHidden());

    w.phone.startAsking();
    w.phone.console->setStatus(PhoneConsoleStatus::running("Corvane \u00b7 desk"));
    w.f.settle();
    ASSERT_TRUE(w.model->phoneQuestionWaits());
    ASSERT_NE(bar.bar(), nullptr);
    EXPECT_TRUE(bar.bar()->message()->text().startsWith(
        QStringLiteral("Corvane\u2019s console in the Claude app is waiting")));
    std::vector<std::string> titles;
    for (auto *button : bar.bar()->findChildren<QPushButton *>())
        titles.push_back(button->text().toStdString());
    // Comparing the whole list of titles also proves that no second button is there.
    EXPECT_EQ(titles, std::vector<std::string>{"Open Settings\u2026"}) << "no way to dismiss it";
    bar.bar()->findChildren<QPushButton *>().front()->click();
    // The value is the tab that showSettings was asked to open.
    EXPECT_EQ(w.settingsShown, std::vector<std::string>{"phone"});

    // Answered: the ordinary notice comes, and "Got it" dismisses it in every window.
    w.phone.console->answerOwnQuestion(PhoneConsole::OwnAnswer::rejectAll());
    w.f.settle();
    ASSERT_NE(bar.bar(), nullptr);
    EXPECT_TRUE(bar.bar()->message()->text().startsWith(
        QStringLiteral("Corvane is now in your Claude app as Corvane \u00b7 desk.")));
    titles.clear();
    for (auto *button : bar.bar()->findChildren<QPushButton *>())
        titles.push_back(button->text().toStdString());
    EXPECT_EQ(titles, std::vector<std::string>{"Got it"});
    bar.bar()->findChildren<QPushButton *>().front()->click();
    w.f.settle();
    // Read from the WelcomeState, not from this window's model, because windows given the same
    // state share the dismissal.
    EXPECT_FALSE(w.welcome->showsPhoneNotice());
    EXPECT_EQ(bar.bar(), nullptr);
    EXPECT_TRUE(bar.isHidden());
}

} // namespace
} // namespace corvane::ui
