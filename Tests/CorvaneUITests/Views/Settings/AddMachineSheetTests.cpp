// The Add Remote Computer sheet's checklist, drawn offscreen over a model whose check the test
// answers.
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Machines/AddMachineModel.h"
#include "CorvaneUI/Views/Common/TextStyle.h"
#include "CorvaneUI/Views/Settings/AddMachineSheet.h"
#include "Machines/PublishedMachines.h"
#include "Support/Eventually.h"
#include "Views/Common/WaitMarks.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using core::MachineCheck;
using core::MachineCheckEvent;

// A computer whose check stops at the first line: ssh could not reach it.
class UnreachableComputer : public testing::PublishedMachines {
public:
    Stream<MachineCheckEvent> check(const std::string &) override {
        auto [stream, events] = Stream<MachineCheckEvent>::make();
        for (const auto item : MachineCheck::allItems())
            events.yield({MachineCheckEvent::Line{MachineCheck(MachineCheck::Pending{item})}});
        if (asksSignIn) {
            events.yield({MachineCheckEvent::Line{MachineCheck(
                MachineCheck::Unreachable{"Host key verification failed.", true, std::nullopt})}});
            events.yield({MachineCheckEvent::NeedsSignIn{"Host key verification failed."}});
        }
        if (!answers || asksSignIn) {
            open.push_back(events);
            return std::move(stream);
        }
        events.yield({MachineCheckEvent::Line{MachineCheck(MachineCheck::Unreachable{
            "ssh: connect to host box: No route", false, std::nullopt})}});
        events.yield({MachineCheckEvent::Finished{false, std::nullopt, "box"}});
        events.finish();
        return std::move(stream);
    }
    MachineID add(const std::string &, const std::string &, const std::string &) override {
        return MachineID::fromIdentity("box");
    }
    std::vector<std::string> sshConfigHosts() override { return hosts; }

    std::vector<std::string> hosts;
    // Otherwise the check stays at its pending lines, held open.
    bool answers = true;
    // The check asks for the person to sign in and waits, held open.
    bool asksSignIn = false;
    std::vector<StreamContinuation<MachineCheckEvent>> open;
};

struct Sheet {
    Background background{1};
    UnreachableComputer service;
    AddMachineModel model{service,
                          background,
                          {},
                          [](const MachineID &) {},
                          [](const MachineID &) { return std::optional<std::string>(); }};
    AddMachineSheet sheet{model, {}};

    Sheet() { sheet.show(); }

    // Tests the destination and lets the check's lines reach the sheet.
    void test(const std::function<bool()> &until) {
        model.setDestination("box");
        model.test();
        settle(until);
    }
    void settle(const std::function<bool()> &until) {
        corvane::testing::eventually([&] {
            background.pool().waitForDone();
            EventLoop::drain();
            return until();
        });
    }
    // The lines that show they are busy: a spinner, or the toolkit's busy bar.
    int busyMarks() const {
        const testing::WaitMarks marks = testing::waitMarks(sheet);
        return static_cast<int>(marks.spinners.size()) + marks.busyBars;
    }
    int linesReading(const QString &text) const {
        int lines = 0;
        for (auto *label : sheet.findChild<QWidget *>(QStringLiteral("machineChecklist"))
                               ->findChildren<QLabel *>())
            lines += label->text() == text ? 1 : 0;
        return lines;
    }
};

// While the check runs its lines wait with busy bars; once "Reachable" failed and the check
// ended, the nine lines it never reached read as not run.
TEST(AddMachineSheet, LinesTheCheckNeverReachedShowAsNotRunOnceItEnds) {
    Sheet running;
    running.service.answers = false;
    running.test([&] { return running.busyMarks() == 10; });
    EXPECT_EQ(running.busyMarks(), 10) << "a check under way";
    EXPECT_EQ(testing::waitMarks(running.sheet).spinners, std::vector<std::string>(10, "Checking"))
        << "each with the one round spinner";
    EXPECT_EQ(running.linesReading(QStringLiteral("Not run")), 0);
    for (auto &check : running.service.open)
        check.finish();
    running.settle([&] { return running.busyMarks() == 0; });

    Sheet failed;
    failed.test([&] { return failed.linesReading(QStringLiteral("Not run")) == 9; });
    EXPECT_EQ(failed.busyMarks(), 0);
    EXPECT_EQ(failed.linesReading(QStringLiteral("Not run")), 9);
    EXPECT_EQ(failed.linesReading(QStringLiteral("ssh: connect to host box: No route")), 1);
}

// While the check waits for the person to sign in, nothing in the sheet is busy: the lines it
// has not reached say they wait for the sign-in, and the reachability row offers Sign In….
TEST(AddMachineSheet, LinesNotReachedWaitForTheSignInWithoutBusyBars) {
    Sheet waiting;
    waiting.service.asksSignIn = true;
    waiting.test(
        [&] { return waiting.linesReading(QStringLiteral("Waiting for you to sign in")) == 9; });
    EXPECT_EQ(waiting.busyMarks(), 0);
    EXPECT_EQ(waiting.linesReading(QStringLiteral("Waiting for you to sign in")), 9);
    EXPECT_EQ(waiting.linesReading(QStringLiteral("Host key verification failed.")), 1);
    bool signInOffered = false;
    for (auto *button : waiting.sheet.findChildren<QPushButton *>())
        signInOffered = signInOffered || button->text() == QStringLiteral("Sign In…");
    EXPECT_TRUE(signInOffered);
    for (auto &check : waiting.service.open)
        check.finish();
    waiting.settle([&] { return waiting.linesReading(QStringLiteral("Not run")) == 9; });
}

// Every line of the checklist, its mark, its title and its result or the sign-in sentence, is
// set in the callout font.
TEST(AddMachineSheet, TheWholeChecklistIsInTheCalloutFont) {
    for (const bool signIn : {false, true}) {
        SCOPED_TRACE(signIn ? "asking to sign in" : "failed");
        Sheet sheet;
        sheet.service.asksSignIn = signIn;
        const QString last =
            signIn ? QStringLiteral("Waiting for you to sign in") : QStringLiteral("Not run");
        sheet.test([&] { return sheet.linesReading(last) == 9; });
        const double callout = TextStyle::callout(sheet.sheet.font()).pointSizeF();
        ASSERT_LT(callout, sheet.sheet.font().pointSizeF());
        const auto labels = sheet.sheet.findChild<QWidget *>(QStringLiteral("machineChecklist"))
                                ->findChildren<QLabel *>();
        ASSERT_GE(labels.size(), 30);
        std::vector<std::string> otherwise;
        for (const QLabel *label : labels)
            if (std::abs(label->font().pointSizeF() - callout) > 1e-9)
                otherwise.push_back(label->text().toStdString() + " at " +
                                    std::to_string(label->font().pointSizeF()));
        EXPECT_EQ(otherwise, std::vector<std::string>{}) << "at " << callout;
        const QString result = signIn ? QStringLiteral("Host key verification failed.")
                                      : QStringLiteral("ssh: connect to host box: No route");
        EXPECT_EQ(sheet.linesReading(result), 1);
        for (auto &check : sheet.service.open)
            check.finish();
        sheet.settle([&] { return sheet.linesReading(QStringLiteral("Not run")) == 9; });
    }
}

// The sheet is as tall as its content as the checklist comes, grows and goes: the title sits
// at the top margin, its text not pushed down by a surplus spread over the rows, and the
// buttons at the bottom margin.
TEST(AddMachineSheet, TheTitleStaysAtTheTopMarginAsTheChecklistGrowsAndShrinks) {
    Sheet sheet;
    QLabel *title = nullptr;
    for (auto *label : sheet.sheet.findChildren<QLabel *>())
        if (label->text() == QStringLiteral("Add a Remote Computer"))
            title = label;
    ASSERT_NE(title, nullptr);
    QPushButton *primary = nullptr;
    for (auto *button : sheet.sheet.findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Test"))
            primary = button;
    ASSERT_NE(primary, nullptr);
    const auto titleAtTheTop = [&](const char *when) {
        EXPECT_EQ(title->y(), 20) << when;
        EXPECT_EQ(title->height(), title->sizeHint().height()) << when;
        EXPECT_EQ(primary->geometry().bottom() + 1, sheet.sheet.height() - 20) << when;
    };
    titleAtTheTop("before Test");

    sheet.test([&] { return sheet.linesReading(QStringLiteral("Not run")) == 9; });
    titleAtTheTop("with the failed check's ten lines");

    sheet.model.setDestination("another-box");
    sheet.settle([&] {
        return !sheet.sheet.findChild<QWidget *>(QStringLiteral("machineChecklist"))->isVisible();
    });
    titleAtTheTop("back to the explanation");
}

// The hosts of the ssh config are a chevron menu beside the destination, with no second arrow
// of its own, named for assistive technology; a host chosen replaces the destination.
TEST(AddMachineSheet, TheSshConfigsHostsAreAChevronMenuThatFillsTheDestination) {
    Background background{1};
    UnreachableComputer service;
    service.hosts = {"lab", "build-box"};
    AddMachineModel model{service,
                          background,
                          {},
                          [](const MachineID &) {},
                          [](const MachineID &) { return std::optional<std::string>(); }};
    AddMachineSheet sheet{model, {}};
    sheet.show();
    auto *hosts = sheet.findChild<QToolButton *>(QStringLiteral("hosts"));
    ASSERT_NE(hosts, nullptr);
    corvane::testing::eventually([&] {
        background.pool().waitForDone();
        EventLoop::drain();
        return hosts->isVisible();
    });
    ASSERT_TRUE(hosts->isVisible());
    EXPECT_TRUE(hosts->text().isEmpty()) << "the chevron alone, not a text arrow";
    EXPECT_FALSE(hosts->icon().isNull());
    EXPECT_EQ(hosts->accessibleName().toStdString(), "Hosts in your ssh config");
    EXPECT_TRUE(hosts->styleSheet().contains(QStringLiteral("menu-indicator")));

    Q_EMIT hosts->menu()->aboutToShow();
    const auto actions = hosts->menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[1]->text().toStdString(), "build-box");
    actions[1]->trigger();
    EventLoop::drain();
    EXPECT_EQ(model.destination(), "build-box");
}

} // namespace
} // namespace corvane::ui
