#include "CorvaneUI/App/Updates/AppUpdates.h"
#include "CorvaneUI/App/Updates/Updater.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Views/Settings/UpdateSettingsView.h"

#include "Support/ManualClock.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;

// An update component that only remembers when it last checked.
class LastCheckUpdater final : public Updater {
public:
    explicit LastCheckUpdater(Date checked) : checked_(checked) {}
    bool automaticallyChecks() const override { return true; }
    void setAutomaticallyChecks(bool) override {}
    bool automaticallyDownloads() const override { return false; }
    void setAutomaticallyDownloads(bool) override {}
    std::optional<Date> lastCheck() const override { return checked_; }
    bool sessionInProgress() const override { return false; }
    void checkForUpdates() override {}

private:
    Date checked_;
};

TEST(UpdateSettingsView, TellsHowLongAgoTheLastCheckWasByTheApplicationsClock) {
    ManualClock clock(date::fromSecondsSinceReferenceDate(800'000'000));
    const Date checked = clock.now();
    AppUpdates::BuildInfo info;
    info.feedURL = "https://updates.invalid/feed.json";
    info.publicKey = "key";
    info.distribution = "test";
    AppUpdates updates(info, nullptr, [checked](UpdaterDelegate &) -> std::unique_ptr<Updater> {
        return std::make_unique<LastCheckUpdater>(checked);
    });
    ASSERT_TRUE(std::holds_alternative<AppUpdates::Available>(updates.availability()));
    clock.advance(2h);

    UpdateSettingsView view(updates, nullptr, clock);
    EventLoop::drain();
    std::optional<std::string> shown;
    for (const QLabel *label : view.findChildren<QLabel *>())
        if (label->text().startsWith(QStringLiteral("Last checked")))
            shown = label->text().toStdString();
    EXPECT_EQ(shown, "Last checked 2 hours ago");
}

} // namespace
} // namespace corvane::ui
