#include "CorvaneUI/App/Updates/AppUpdates.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Usage/UsageCounters.h"
#include "CorvaneUI/Usage/UsageQuestion.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

// An update component that checks automatically unless told otherwise.
class StandInUpdater : public Updater {
public:
    explicit StandInUpdater(bool checks) : checks_(checks) {}
    bool automaticallyChecks() const override { return checks_; }
    void setAutomaticallyChecks(bool value) override { checks_ = value; }
    bool automaticallyDownloads() const override { return false; }
    void setAutomaticallyDownloads(bool) override {}
    std::optional<Date> lastCheck() const override { return std::nullopt; }
    bool sessionInProgress() const override { return false; }
    void checkForUpdates() override {}

private:
    bool checks_;
};

// The members' own initialisers run before the constructor's body, so the counters exist when
// their address is handed on. The question is declared last and is destroyed before the updates
// and counters it was built on.
struct Question {
    explicit Question(bool checks = true, bool available = true) {
        AppUpdates::BuildInfo info;
        // Left empty, the build info makes updates unavailable, whatever the updater would say
        // about automatic checks.
        if (available) {
            info.feedURL = "https://updates.example.com/feed.json";
            info.publicKey = "key";
            info.distribution = "team";
        }
        // The flag is captured by value, so the factory does not depend on the constructor's
        // parameter being alive.
        updates = std::make_unique<AppUpdates>(info, &usage, [checks](UpdaterDelegate &) {
            return std::make_unique<StandInUpdater>(checks);
        });
        question = std::make_unique<UsageQuestion>(*updates, usage);
    }
    QTemporaryDir folder;
    DefaultsStore defaults{folder.filePath("d.json").toStdString()};
    UsageCounters usage{&defaults, true, Calendar::utc(),
                        [] { return std::chrono::system_clock::now(); }};
    std::unique_ptr<AppUpdates> updates;
    std::unique_ptr<UsageQuestion> question;
};

TEST(UsageQuestion, OnlyTheFirstWindowOfARunCarriesTheQuestion) {
    Question q;
    const WindowID first = WindowID::primary();
    // The copy has the same UUID and differs only in its opening, so windows must be compared by
    // both.
    WindowID sameUuidOtherOpening = first;
    sameUuidOtherOpening.opening = "claude:1";
    q.question->windowAppeared(first);
    q.question->windowAppeared(sameUuidOtherOpening);
    EXPECT_TRUE(q.question->isUp(first));
    EXPECT_FALSE(q.question->isUp(sameUuidOtherOpening));

    // A quit being decided holds a question that has not gone up yet, not one that has.
    q.question->setHeldForQuit(true);
    EXPECT_FALSE(q.question->isUp(first));
    q.question->setHeldForQuit(false);
    // From here on holding has no effect: a question already seen stays up while a quit is
    // decided.
    q.question->setHasGoneUp();
    q.question->setHeldForQuit(true);
    EXPECT_TRUE(q.question->isUp(first));

    q.question->answer(true);
    EXPECT_FALSE(q.question->isUp(first));
    EXPECT_TRUE(q.usage.questionAnswered());
    EXPECT_TRUE(q.usage.sharing());
}

TEST(UsageQuestion, NotAskedWithoutDailyChecksOrUpdatesOrOnceAnswered) {
    Question off(false);
    off.question->windowAppeared(WindowID::primary());
    // No window is chosen at all, which is more than a chosen window whose question is not up.
    EXPECT_EQ(off.question->window(), std::nullopt);

    Question unavailable(true, false);
    unavailable.question->windowAppeared(WindowID::primary());
    EXPECT_EQ(unavailable.question->window(), std::nullopt);

    Question settled;
    settled.question->windowAppeared(WindowID::primary());
    // Saying no counts as an answer too. The window was picked before, so isUp() has to look at
    // the counters each time and cannot rely on the earlier choice.
    settled.usage.setSharingFromSettings(false);
    EXPECT_FALSE(settled.question->isUp(WindowID::primary()))
        << "the settings switch answers the question too";
}

} // namespace
} // namespace corvane::ui
