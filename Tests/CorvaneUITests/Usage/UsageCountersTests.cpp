/*
 * Runs UsageCounters on a real defaults file with a clock the test moves, and checks what is
 * counted, when a week begins afresh and how a week is set aside while an update check carries it.
 * Most tests use the Counters fixture, whose restart() drops the counters and the store and opens
 * the file again, so only what was stored survives. The tests also read the stored keys by name,
 * so renaming a key means changing it here as well.
 */
#include "CorvaneUI/Usage/UsageCounters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

constexpr double secondsPerDay = 86400;

// The callbacks given to the counters capture this fixture's address, so it must stay where it was
// built. The counters are declared last and so are destroyed before the store they point to.
struct Counters {
    QTemporaryDir folder;
    std::string path = folder.filePath("defaults.json").toStdString();
    std::unique_ptr<DefaultsStore> defaults = std::make_unique<DefaultsStore>(path);
    Date now = date::fromSecondsSinceReferenceDate(800000000);
    bool automatic = false;
    std::unique_ptr<UsageCounters> counters;

    Counters() { make(); }
    void make() {
        // The old counters go before new ones read the store, so that two never work on it at
        // once.
        counters.reset();
        counters = std::make_unique<UsageCounters>(defaults.get(), true, Calendar::utc(),
                                                   [this] { return now; });
        // Set after construction, so the constructor cannot ask it. Both callbacks read the
        // members when called, so a test can change the time or the automatic flag without calling
        // make() again.
        counters->checksAutomatically = [this] { return automatic; };
    }
    // Stands for a run that ends without quitting(). The store is synced first because its
    // successor is opened from the file before the assignment destroys the old one.
    void restart() {
        counters.reset();
        defaults->sync();
        defaults = std::make_unique<DefaultsStore>(path);
        make();
    }
    // Negative seconds set the clock back.
    void pass(double seconds) {
        now += std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
    }
    // Only valid once something has been counted, since it dereferences the week without looking.
    UsageWeek week() const { return *counters->week(); }
};

TEST(UsageCounters, CountsOnlyWhileSharingButAlwaysNotesTheLaunch) {
    Counters c;
    c.counters->record(UsageWeek::Started{ProviderID::claudeCode, "2.1", false});
    EXPECT_FALSE(c.counters->week());
    EXPECT_FALSE(c.defaults->contains("Usage.Week"));
    c.counters->launched(UsageWeek::Hosting::bundled);
    EXPECT_EQ(c.defaults->boolean("Usage.Running"), true);

    c.counters->answerQuestion(true);
    EXPECT_TRUE(c.counters->questionAnswered());
    c.counters->record(UsageWeek::Started{ProviderID::claudeCode, "2.1", false});
    // One and not two: the start recorded before sharing was agreed to is not made up for later.
    EXPECT_EQ(c.week().started, 1);
    EXPECT_EQ(c.week().tmux, UsageWeek::Hosting::bundled) << "a fresh week carries the hosting";

    // The previous run never quit: one unclean end at the next launch.
    c.restart();
    c.counters->launched(UsageWeek::Hosting::path);
    // launched() found Usage.Running still true from the run before. quitting() sets it to false,
    // so a proper end is not counted at the next launch.
    EXPECT_EQ(c.week().unclean, 1);
    c.counters->quitting();
    EXPECT_EQ(c.defaults->boolean("Usage.Running"), false);
}

TEST(UsageCounters, AnIdleWeekBeginsAgainByTheRules) {
    struct Case {
        const char *name;
        double passed;
        bool automatic;
        bool fresh;
    };
    // Both borders are tested from each side. Seven full days end the week but one second less
    // does not, and a clock set back is tolerated up to exactly one day. With automatic checks
    // even 30 days do not end it, as the week then waits for a check to take it along.
    const Case cases[] = {
        {"just under a week", 7 * secondsPerDay - 1, false, false},
        {"a week", 7 * secondsPerDay, false, true},
        {"a week with automatic checks", 30 * secondsPerDay, true, false},
        {"the clock set back a day", -secondsPerDay, false, false},
        {"the clock set back a day and a second", -secondsPerDay - 1, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Counters counters;
        counters.counters->setSharingFromSettings(true);
        // Marks the old week. The event recorded after the time has passed is of another kind, so
        // a resumed count of 0 can only mean that a fresh week replaced this one.
        counters.counters->record(UsageWeek::Resumed{ProviderID::codex, "0.5", true});
        counters.automatic = c.automatic;
        counters.pass(c.passed);
        counters.counters->record(UsageWeek::Used{UsageWeek::Feature::editor});
        EXPECT_EQ(counters.week().resumed == 0, c.fresh);
    }
}

TEST(UsageCounters, AWeekTravelsWithACheckAndComesBackWhenItIsNotDelivered) {
    for (bool delivered : {true, false}) {
        SCOPED_TRACE(delivered ? "delivered" : "not delivered");
        Counters c;
        c.automatic = true;
        c.counters->setSharingFromSettings(true);
        c.counters->record(UsageWeek::Started{ProviderID::claudeCode, "2", false});
        c.pass(8 * secondsPerDay);
        // Takes the week out of counting and keeps it as the one in flight until the check ends.
        auto report = c.counters->reportForCheck(true, UsageSystem{});
        ASSERT_TRUE(report.details) << "a week old, sharing and automatic";
        EXPECT_TRUE(c.counters->inFlight());
        EXPECT_EQ(c.week().started, 0) << "counting goes on in a new week";
        c.counters->record(UsageWeek::Started{ProviderID::claudeCode, "2", false});
        // Only checkLoaded() tells that the week arrived. Without it checkEnded() adds the week in
        // flight to the new one, 1 + 1 = 2, and the first check still counts as not made.
        if (delivered)
            c.counters->checkLoaded();
        c.counters->checkEnded();
        EXPECT_FALSE(c.counters->inFlight());
        EXPECT_FALSE(c.defaults->contains("Usage.WeekInFlight"));
        EXPECT_EQ(c.week().started, delivered ? 1 : 2);
        EXPECT_EQ(c.counters->firstCheck(), !delivered);
    }
}

TEST(UsageCounters, AWeekInFlightAtQuitIsMergedBackAtTheNextStart) {
    Counters c;
    c.automatic = true;
    c.counters->setSharingFromSettings(true);
    c.counters->record(UsageWeek::Started{ProviderID::claudeCode, "2", false});
    c.pass(8 * secondsPerDay);
    // No checkEnded() follows, so the week is still stored as in flight when the run ends.
    c.counters->reportForCheck(true, UsageSystem{});
    c.counters->record(UsageWeek::Started{ProviderID::claudeCode, "2", false});
    c.restart();
    // The constructor merged the stored week back: one start from before the check and one from
    // after it.
    EXPECT_EQ(c.week().started, 2);
    EXPECT_FALSE(c.defaults->contains("Usage.WeekInFlight"));
}

TEST(UsageCounters, AFirstCheckIsNotReportedWhenTheUpdaterCheckedBefore) {
    Counters c;
    EXPECT_TRUE(c.counters->firstCheck());
    EXPECT_EQ(c.defaults->boolean("Usage.FirstCheckCounted"), false);

    Counters earlier;
    // Building the fixture already stored false here. The key has to go so that make() decides
    // again, this time with the updater's own date in the store.
    earlier.defaults->remove("Usage.FirstCheckCounted");
    earlier.defaults->setDate(UsageCounters::updaterLastCheckKey, earlier.now);
    earlier.make();
    EXPECT_FALSE(earlier.counters->firstCheck());
    EXPECT_EQ(earlier.defaults->boolean("Usage.FirstCheckCounted"), true);
}

TEST(UsageCounters, TheInstallationMonthIsFixedOnce) {
    Counters c;
    c.counters->noteInstallation("/nonexistent/index.db");
    // There is no file at that path, so the month is taken from the clock.
    EXPECT_EQ(c.counters->installMonth(), UsageWeek::month(c.now, Calendar::utc()));
    // Sixty days always reach another month, so a month worked out again would differ. The
    // expected value below is built from the starting time because now has moved on.
    c.pass(60 * secondsPerDay);
    c.counters->noteInstallation("/nonexistent/index.db");
    EXPECT_EQ(c.defaults->string("Usage.InstallMonth"),
              UsageWeek::month(date::fromSecondsSinceReferenceDate(800000000), Calendar::utc()));
}

TEST(UsageCounters, DisabledCountersReadAndWriteNothing) {
    QTemporaryDir folder;
    DefaultsStore defaults(folder.filePath("d.json").toStdString());
    // Sharing is stored as agreed to, so it is the false passed to the constructor that keeps
    // everything below from counting.
    defaults.setBoolean("Usage.ShareDetails", true);
    UsageCounters counters(&defaults, false, Calendar::utc(),
                           [] { return date::fromSecondsSinceReferenceDate(1); });
    counters.launched(UsageWeek::Hosting::none);
    counters.record(UsageWeek::Opened{});
    EXPECT_FALSE(counters.sharing());
    EXPECT_FALSE(defaults.contains("Usage.Running"));
    auto report = counters.reportForCheck(true, UsageSystem{});
    EXPECT_FALSE(report.details);
}

} // namespace
} // namespace corvane::ui
