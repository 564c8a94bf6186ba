/*
 * Checks the phone settings tab, the console's question view and the grouped log, partly through
 * static helpers (shown, look, logDays) that need no widget and partly through real Qt widgets.
 * The widget tests share one path: a fixture supplies settings and a console, a view is made from
 * them, the test changes a setting, the console or a button, and settle() lets the change reach
 * the widgets. Widgets are then found by object name, so those names are part of what is checked.
 * The views take the console as a raw pointer, so a view is made after its console and made again
 * when the console is rebuilt.
 */
#include "CorvaneUI/Presentation/IcuText.h"
#include "CorvaneUI/Presentation/LocaleFormat.h"
#include "CorvaneUI/Views/Settings/PhoneConsoleQuestionView.h"
#include "CorvaneUI/Views/Settings/PhoneSettingsView.h"
#include "Phone/PhoneConsoleFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>
#include <unicode/datefmt.h>

namespace corvane::ui {
namespace {

using testing::PhoneConsoleFixture;

// The words the log shows, label by label in the order they were made.
std::string shownWords(const QWidget &log) {
    QStringList words;
    // The search goes through nested children and includes hidden labels, so every label added
    // anywhere inside the log changes the expected strings.
    for (const QLabel *label : log.findChildren<QLabel *>())
        words << label->text();
    return words.join('\n').toStdString();
}

TEST(PhoneSettingsView, ShowsTheNewFoldersParentShortenedUnderHome) {
    // Home is matched by whole path parts: "/home/annex/work" starts with the characters of
    // "/home/ann" yet stays unshortened. A trailing slash is dropped, so "/srv/work/" becomes
    // "/srv/work", but the root "/" keeps its only character.
    const std::pair<std::string, std::string> cases[] = {
        {"/home/ann/Corvane/Projects", "~/Corvane/Projects"},
        {"/home/ann", "~"},
        {"/home/ann/", "~"},
        {"/home/annex/work", "/home/annex/work"},
        {"/srv/work/", "/srv/work"},
        {"/", "/"},
    };
    for (const auto &[folder, text] : cases)
        EXPECT_EQ(PhoneSettingsView::shown(folder, "/home/ann"), text) << folder;
}

TEST(PhoneSettingsView, OnlyAConsoleThatGaveUpOffersTryingAgain) {
    using Ink = PhoneSettingsView::StatusLook::Ink;
    // Both states carry the same words, so the difference in offersTryAgain comes from the kind of
    // status and not from its text.
    const auto gaveUp = PhoneSettingsView::look(PhoneConsoleStatus::gaveUp("No."));
    const auto unavailable = PhoneSettingsView::look(PhoneConsoleStatus::unavailable("No."));
    EXPECT_TRUE(gaveUp.offersTryAgain);
    EXPECT_FALSE(unavailable.offersTryAgain);
    EXPECT_EQ(unavailable.ink, Ink::orange);
    EXPECT_EQ(PhoneSettingsView::look(PhoneConsoleStatus::running("x")).ink, Ink::green);
    EXPECT_STREQ(PhoneSettingsView::look(PhoneConsoleStatus::restarting("x")).symbol, "clock");
    EXPECT_STREQ(PhoneSettingsView::look(PhoneConsoleStatus::off()).symbol, "circle");
}

TEST(PhoneSettingsView, TheSwitchWritesTheSettingAndTheStatusLineFollowsTheConsole) {
    PhoneConsoleFixture fixture;
    // Set before the callback is installed, so that switched records nothing but the click below.
    fixture.settings.setPhoneConsole(false);
    std::vector<bool> switched;
    fixture.settings.onPhoneConsoleChange = [&](bool on) { switched.push_back(on); };
    std::unique_ptr<QWidget> tab(
        PhoneSettingsView::make(fixture.settings, fixture.console.get(), nullptr));
    auto *toggle = tab->findChild<QCheckBox *>("phoneConsoleSwitch");
    auto *status = tab->findChild<QLabel *>("phoneStatus");
    auto *log = tab->findChild<QWidget *>("phoneLog");
    ASSERT_TRUE(toggle && status && log);
    // No settle() comes first: the tab must show the current status, log and switch as soon as it
    // is made.
    EXPECT_EQ(status->text().toStdString(), PhoneConsoleStatus::off().words());
    EXPECT_EQ(shownWords(*log), "Nothing yet.");
    EXPECT_FALSE(toggle->isChecked());

    // A click runs its handlers before it returns, so the setting and the callback can be checked
    // straight away. The single true in switched also shows that one click reports one change.
    toggle->click();
    EXPECT_TRUE(fixture.settings.phoneConsole());
    EXPECT_EQ(switched, std::vector<bool>{true});

    fixture.console->setStatus(PhoneConsoleStatus::running("Corvane \u00b7 desk"));
    fixture.console->note("Listed recent sessions");
    fixture.settle();
    EXPECT_EQ(status->text().toStdString(), "In your Code list as Corvane \u00b7 desk.");
    // The expected words are built from the entry's own time, so they match whatever the clock
    // said when note() ran. The labels come as day title, entry text, then time of day.
    const Date at = fixture.console->log().at(0).at;
    EXPECT_EQ(shownWords(*log), LocaleFormat::relativeDay(at) + "\nListed recent sessions\n" +
                                    LocaleFormat::timeOfDay(at));

    // This is the opposite direction to the click: the setting changes first and the box has to
    // follow it, which takes a settle().
    fixture.settings.setPhoneConsole(false);
    fixture.settle();
    EXPECT_FALSE(toggle->isChecked());
    // The tab goes while the settings and the console it was made from still exist.
    tab.reset();
}

TEST(PhoneSettingsView, WithoutAConsoleTheTabHoldsTheSwitchAndAnEmptyLog) {
    PhoneConsoleFixture fixture;
    // A null console is a valid argument: the status label is then not made at all, rather than
    // made and hidden.
    std::unique_ptr<QWidget> tab(PhoneSettingsView::make(fixture.settings, nullptr, nullptr));
    EXPECT_EQ(tab->findChild<QLabel *>("phoneStatus"), nullptr);
    EXPECT_EQ(shownWords(*tab->findChild<QWidget *>("phoneLog")), "Nothing yet.");
    // The tooltip holds the full path as the settings give it, without the "~" that shown() puts
    // in.
    EXPECT_EQ(tab->findChild<QLabel *>("newFoldersParent")->toolTip().toStdString(),
              fixture.settings.newFoldersParent().string());
}

} // namespace
} // namespace corvane::ui

namespace corvane::ui {
namespace {

using testing::PhoneConsoleFixture;

// QCheckBox is not a QPushButton, so a box question's boxes are left out and just its two buttons
// are listed.
std::vector<std::string> buttonTitles(QWidget *in) {
    std::vector<std::string> titles;
    for (auto *button : in->findChildren<QPushButton *>())
        titles.push_back(button->text().toStdString());
    return titles;
}

// A console answering on real time, so that its presses never wait on the test's clock.
struct PhoneTab {
    PhoneConsoleFixture f;
    std::unique_ptr<QWidget> tab;
    PhoneTab() {
        // The callback changes the services the rebuilt console works with. The tab is made after
        // this because it takes the console's raw pointer.
        f.rebuild([](PhoneConsole::Services &s) {
            s.pressClock = std::make_shared<core::SystemClock>();
        });
        tab.reset(PhoneSettingsView::make(f.settings, f.console.get(), nullptr));
        // isVisible() is true only if the ancestors are shown too, so without this every
        // visibility check on a row would fail.
        tab->show();
    }
    // The tab is destroyed before the fixture, which the order of the members would also ensure;
    // keep f declared above tab.
    ~PhoneTab() { tab.reset(); }
    // Gives null when no widget has that name. The question row is checked for existence this way,
    // while the startup screen and the started-anew notice stay in the tab and are checked with
    // isVisible().
    QWidget *row(const char *name) { return tab->findChild<QWidget *>(name); }
};

TEST(PhoneSettingsView, OnlyAConsoleThatGaveUpShowsTryAgainWhichLaunchesAnew) {
    PhoneTab t;
    t.f.settings.setPhoneConsole(true);
    t.f.console->setStatus(PhoneConsoleStatus::unavailable("No tmux."));
    t.f.settle();
    auto *tryAgain = t.tab->findChild<QPushButton *>("phoneTryAgain");
    ASSERT_NE(tryAgain, nullptr);
    // The button exists in every state and is merely hidden, so the pointer found here stays good
    // for the later checks.
    EXPECT_FALSE(tryAgain->isVisible());
    t.f.console->setStatus(PhoneConsoleStatus::gaveUp("Stopped after three failed starts: x."));
    t.f.settle();
    EXPECT_TRUE(tryAgain->isVisible());
    tryAgain->click();
    // The click does not wait for the launch, so several rounds are run before the launches are
    // counted.
    for (int round = 0; round < 5; ++round)
        t.f.settle();
    // The list of launches is read under the process's own lock, as it is shared with the code
    // that records them.
    std::lock_guard guard(t.f.process.lock);
    // The count covers the whole test, so it also shows that switching the setting on and setting
    // the two statuses launched nothing.
    EXPECT_EQ(t.f.process.launches.size(), 1u);
}

TEST(PhoneSettingsView, TheConsolesOwnQuestionIsAnsweredFromItsRowWhichGoesAtOnce) {
    PhoneTab t;
    EXPECT_FALSE(t.row("phoneQuestion"));
    t.f.startAsking();
    t.f.settle();
    QWidget *question = t.row("phoneQuestion");
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(t.tab->findChild<QLabel *>("phoneQuestionWords")->text().toStdString(),
              "Choose the text style");
    EXPECT_EQ(buttonTitles(question), (std::vector<std::string>{"1. Dark mode", "2. Light mode"}));
    // A choice's object name is "choice:" followed by its full label, number included.
    t.tab->findChild<QPushButton *>("choice:2. Light mode")->click();
    // The console drops the question during the click itself, while the row leaves the tab with
    // the next settle(). After that, the question pointer above must not be used.
    EXPECT_FALSE(t.f.console->ownQuestion());
    t.f.settle();
    EXPECT_FALSE(t.row("phoneQuestion"));
    // Switching off drops a waiting question with its row.
    t.f.startAsking();
    t.f.settle();
    ASSERT_TRUE(t.row("phoneQuestion"));
    t.f.settings.setPhoneConsole(false);
    t.f.settle();
    EXPECT_FALSE(t.row("phoneQuestion"));
    EXPECT_EQ(t.tab->findChild<QLabel *>("phoneStatus")->text().toStdString(),
              PhoneConsoleStatus::off().words());
}

TEST(PhoneSettingsView, ABoxQuestionOpensWithTheScreensTicksAndNamesItsConfirmingLine) {
    PhoneConsoleFixture f;
    // "search" is ticked while its last field is false, so the expected ticks follow the second
    // field of each option and not the third.
    core::StartupMenu menu{
        core::StartupMenu::Kind::checkboxes,
        "Select the servers to enable",
        {{"github", true, true}, {"files", false, false}, {"search", true, false}},
        core::StartupMenu::Option{"Continue", std::nullopt, false}};
    std::unique_ptr<QWidget> view(PhoneConsoleQuestionView::make(*f.console, menu, nullptr));
    EXPECT_TRUE(view->findChild<QCheckBox *>("box:github")->isChecked());
    EXPECT_FALSE(view->findChild<QCheckBox *>("box:files")->isChecked());
    EXPECT_TRUE(view->findChild<QCheckBox *>("box:search")->isChecked());
    EXPECT_EQ(buttonTitles(view.get()), (std::vector<std::string>{"Continue", "Reject All"}));
    // Without a confirming line of its own, the menu gets the general title "Confirm"; "Reject
    // All" is there either way.
    menu.confirmation.reset();
    view.reset(PhoneConsoleQuestionView::make(*f.console, menu, nullptr));
    EXPECT_EQ(buttonTitles(view.get()), (std::vector<std::string>{"Confirm", "Reject All"}));
}

// The question in the callout size, its words at medium weight; a single choice's answers one
// under another in the column, a box question's two buttons in a row under its boxes, all at the
// small control size.
TEST(PhoneSettingsView, TheQuestionStandsInAColumnInTheCalloutSizeWithSmallButtons) {
    PhoneConsoleFixture f;
    const core::StartupMenu choice{core::StartupMenu::Kind::singleChoice,
                                   "Do you trust the files in this folder?",
                                   {{"1. Yes", std::nullopt, true},
                                    {"2. No", std::nullopt, false},
                                    {"3. Always", std::nullopt, false}},
                                   std::nullopt};
    std::unique_ptr<QWidget> view(PhoneConsoleQuestionView::make(*f.console, choice, nullptr));
    // The view gets exactly the height it asks for, so no spare space stretches the gaps measured
    // below. Showing it makes the layout place the children, without which their geometry would
    // mean nothing.
    view->resize(500, view->sizeHint().height());
    view->show();
    // Sizes are checked as ratios of the view's own font, so the test holds under any default:
    // with a 13 point body, the words are 11.96 and the buttons 11.05.
    const double body = view->font().pointSizeF();
    const auto labels = view->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text().toStdString(), "Claude Code asks, before the console can start:");
    for (const QLabel *label : labels)
        EXPECT_NEAR(label->font().pointSizeF(), body * 0.92, 0.01) << label->text().toStdString();
    EXPECT_EQ(labels[1]->font().weight(), QFont::Medium);

    const auto buttons = view->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 3);
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the first free
    // row. A label at y 20 with height 16 has bottom 35, below is 36, and the first button must
    // stand at 42.
    int below = labels[1]->geometry().bottom() + 1;
    for (const QPushButton *button : buttons) {
        EXPECT_EQ(button->x(), 0) << button->text().toStdString();
        EXPECT_EQ(button->y(), below + 6) << button->text().toStdString();
        EXPECT_NEAR(button->font().pointSizeF(), body * 0.85, 0.01) << "the small control size";
        // Each button becomes the reference for the next, so the gap of 6 is checked between
        // neighbours and an error does not add up.
        below = button->geometry().bottom() + 1;
    }

    const core::StartupMenu boxes{core::StartupMenu::Kind::checkboxes,
                                  "Select the servers to enable",
                                  {{"github", true, true}, {"files", false, false}},
                                  std::nullopt};
    view.reset(PhoneConsoleQuestionView::make(*f.console, boxes, nullptr));
    view->resize(500, view->sizeHint().height());
    view->show();
    const auto lastBox = view->findChild<QCheckBox *>("box:files");
    const auto confirm = view->findChild<QPushButton *>("phoneQuestionConfirm");
    const auto reject = view->findChild<QPushButton *>("phoneQuestionRejectAll");
    // The same gap of 6 as between single choices, measured from the last box. The equal y values
    // and the larger x then prove that the two buttons share a row.
    EXPECT_EQ(confirm->y(), lastBox->geometry().bottom() + 1 + 6);
    EXPECT_EQ(reject->y(), confirm->y());
    EXPECT_GT(reject->x(), confirm->geometry().right());
    for (const QPushButton *button : {confirm, reject})
        EXPECT_NEAR(button->font().pointSizeF(), body * 0.85, 0.01) << "the small control size";
}

TEST(PhoneSettingsView, TheScreenOfAConsoleNotUpAndTheStartedAnewNoticeShowWhileTheyHold) {
    PhoneTab t;
    t.f.settle();
    EXPECT_FALSE(t.row("phoneStartupScreen")->isVisible());
    EXPECT_FALSE(t.row("phoneStartedAnew")->isVisible());

    t.f.startAsking("Starting\u2026\n");
    // Moves the fixture's clock by 61 seconds (122 times 500 ms) in small steps, so that timed
    // work in between gets its turn.
    for (int look = 0; look < 122; ++look)
        t.f.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(t.row("phoneStartupScreen")->isVisible());
    EXPECT_EQ(
        t.row("phoneStartupScreen")->findChild<QPlainTextEdit *>()->toPlainText().toStdString(),
        "Starting\u2026\n");

    // A console whose saved conversation could not come back starts anew.
    t.f.defaults.setBoolean(PhoneConsole::startedAnewKey, true);
    // The key is stored before the rebuild, so the new console finds it from the start. The empty
    // callback leaves the services as they are.
    t.f.rebuild([](PhoneConsole::Services &) {});
    t.tab.reset(PhoneSettingsView::make(t.f.settings, t.f.console.get(), nullptr));
    t.tab->show();
    t.f.console->setStatus(PhoneConsoleStatus::running("Corvane \u00b7 desk"));
    t.f.settle();
    QWidget *anew = t.row("phoneStartedAnew");
    EXPECT_TRUE(anew->isVisible());
    EXPECT_EQ(buttonTitles(anew), std::vector<std::string>{"Got it"});
    // The search needs no name because the check above has shown that this row holds a single
    // button.
    anew->findChild<QPushButton *>()->click();
    t.f.settle();
    // The notice is hidden and not deleted, so anew can still be read here. The stored key goes
    // back to false as well, so the dismissal is kept beyond this tab.
    EXPECT_FALSE(anew->isVisible());
    EXPECT_EQ(t.f.defaults.boolean(PhoneConsole::startedAnewKey), false);
}

} // namespace
} // namespace corvane::ui

namespace corvane::ui {
namespace {

// Day and time are read in the local time zone, which is the one day titles depend on. The random
// id keeps entries with equal text distinct.
PhoneConsoleLog::Entry logged(const QDate &day, const QTime &time, std::string text) {
    const auto ms = QDateTime(day, time).toMSecsSinceEpoch();
    return {Uuid::random(), Date(std::chrono::milliseconds(ms)), std::move(text)};
}

// The day titles come from the locale: under the tests' English, today and yesterday by name
// and an older day in the medium date; each row keeps its text and shows the time alone.
TEST(PhoneSettingsView, TheLogIsGroupedByDayUnderTodayYesterdayOrTheDate) {
    const QDate today = QDate::currentDate();
    // Newest first. The first two entries are two minutes apart, 0:01 and 23:59 the day before,
    // and still fall into different groups, so grouping goes by calendar day and not by elapsed
    // hours.
    const std::vector<PhoneConsoleLog::Entry> log{
        logged(today, QTime(0, 1), "Listed recent sessions"),
        logged(today.addDays(-1), QTime(23, 59), "Resumed 'Fix the login'"),
        logged(today.addDays(-1), QTime(9, 0), "Started a session in api"),
        logged(today.addDays(-5), QTime(12, 0), "Made the folder invoice-tool"),
        // Out of time order, after the clock was set back: a group of its own.
        logged(today, QTime(8, 0), "Listed recent sessions"),
    };
    // The older day's title is worked out with ICU's default locale instead of being written out,
    // so the exact date format is not fixed here. The caller owns the returned formatter.
    std::unique_ptr<icu::DateFormat> medium(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium));
    icu::UnicodeString older;
    // UDate counts milliseconds since the epoch, so the entry's time is divided by one millisecond
    // to get a plain number.
    medium->format(static_cast<UDate>(log[3].at.time_since_epoch() / std::chrono::milliseconds(1)),
                   older);
    const auto time = [](const PhoneConsoleLog::Entry &entry) {
        return LocaleFormat::timeOfDay(entry.at);
    };
    using Day = PhoneSettingsView::LogDay;
    // Five entries give four groups of one, two, one and one. "Today" appears twice because an
    // entry joins the group just before it or opens a new one; equal days further up are not
    // merged.
    const std::vector<Day> expected{
        {"Today", {{"Listed recent sessions", time(log[0])}}},
        {"Yesterday",
         {{"Resumed 'Fix the login'", time(log[1])}, {"Started a session in api", time(log[2])}}},
        {toUtf8(older), {{"Made the folder invoice-tool", time(log[3])}}},
        {"Today", {{"Listed recent sessions", time(log[4])}}},
    };
    EXPECT_EQ(PhoneSettingsView::logDays(log), expected);
    EXPECT_EQ(time(log[0]).find(std::to_string(today.year())), std::string::npos)
        << "a row shows the time alone";
    EXPECT_TRUE(PhoneSettingsView::logDays({}).empty());
}

TEST(PhoneSettingsView, SevenEntriesOrMoreSitInAScrollAreaOfTheirOwn) {
    PhoneConsoleFixture f;
    std::unique_ptr<QWidget> tab(PhoneSettingsView::make(f.settings, f.console.get(), nullptr));
    auto *area = tab->findChild<QScrollArea *>("phoneLogArea");
    ASSERT_NE(area, nullptr);
    // Six entries are the most that show without a scroll bar, and the seventh turns it on. Equal
    // texts are not merged, so each note() counts.
    for (int entry = 0; entry < 6; ++entry)
        f.console->note("Listed recent sessions");
    f.settle();
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    f.console->note("Listed recent sessions");
    f.settle();
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Once it scrolls, the area has a fixed height of 200, so further entries do not make the tab
    // grow.
    EXPECT_EQ(area->height(), 200);
}

} // namespace
} // namespace corvane::ui
