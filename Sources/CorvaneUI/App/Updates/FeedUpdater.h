#pragma once

#include "CorvaneUI/App/Updates/Updater.h"
#include "CorvaneUI/Kit/MainTask.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <string>

class QNetworkAccessManager;

namespace corvane::ui {

class DefaultsStore;

// Our update component: reads a JSON feed over HTTP(S), downloads the enclosure of a newer build
// and keeps it only when its Ed25519 signature verifies against the public key built into the
// application. Nothing downloaded is ever run or unpacked before that check passes.
//
// The feed: {"version": "1.4", "build": "14",
//            "enclosure": {"url": "corvane-14.tar.gz", "length": 1234, "signature": base64}}
class FeedUpdater : public QObject, public Updater {
public:
    struct Configuration {
        std::string feedURL;
        std::string publicKeyBase64;
        std::int64_t currentBuild = 0;
        std::string userAgent;
        // Where verified updates wait for the quit.
        std::filesystem::path downloads;
    };

    FeedUpdater(Configuration configuration, UpdaterDelegate &delegate, DefaultsStore &defaults,
                QObject *parent = nullptr);
    ~FeedUpdater() override;

    bool automaticallyChecks() const override;
    void setAutomaticallyChecks(bool value) override;
    bool automaticallyDownloads() const override;
    void setAutomaticallyDownloads(bool value) override;
    std::optional<Date> lastCheck() const override;
    bool sessionInProgress() const override { return inProgress_; }
    void checkForUpdates() override;

    // Runs one check; finished when the cycle has ended. `userInitiated` downloads a newer build
    // even when automatic downloads are off.
    QCoro::Task<> check(bool userInitiated);

private:
    QCoro::Task<std::optional<std::string>> runCycle(bool userInitiated);

    Configuration configuration_;
    UpdaterDelegate &delegate_;
    DefaultsStore &defaults_;
    std::unique_ptr<QNetworkAccessManager> network_;
    bool inProgress_ = false;
};

} // namespace corvane::ui
