/*
 * Exercises AppUpdates and FeedUpdater from the availability rules and the request's query up to a
 * full check that fetches a feed, downloads an archive and verifies its signature. The full checks
 * stay on this computer: a LocalFeedServer serves the feed, and a key generated in the test signs
 * the archive. FeedFixture joins the pieces: publish fills the server, and checkNow starts a check
 * and runs the event loop until the usage counter reports its end. The tests then read the waiting
 * version, the download folder and the recorded requests.
 */
#include "CorvaneUI/App/Updates/AppUpdates.h"
#include "CorvaneUI/App/Updates/FeedUpdater.h"
#include "CorvaneUI/App/Updates/UpdateSignature.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Platform/DefaultsStore.h"

#include "App/Updates/LocalFeedServer.h"
#include "Support/ScopedUmask.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <fstream>
#include <memory>

namespace corvane::ui {
namespace {

namespace fs = std::filesystem;
using Parameter = UsageReport::Parameter;

// The calls remove one obstacle at a time: a false first argument, then a missing team, then the
// launch location. When several apply the earlier one must win, so the first call has no team and
// a read-only volume and still expects the reason about the local build.
TEST(AppUpdates, AvailabilityGivesTheFirstReasonThatApplies) {
    using A = AppUpdates::Availability;
    const std::string team = "dist";
    EXPECT_EQ(AppUpdates::availability(false, std::nullopt, LaunchLocation::readOnlyVolume),
              A(AppUpdates::Unavailable{"This copy was built on this computer rather than for "
                                        "the download page, so it doesn’t update itself."}));
    EXPECT_EQ(AppUpdates::availability(true, std::nullopt, LaunchLocation::translocated),
              A(AppUpdates::Unavailable{"This copy wasn’t signed for distribution, so it "
                                        "doesn’t update itself. Copies from the download page "
                                        "do."}));
    EXPECT_EQ(AppUpdates::availability(true, team, LaunchLocation::translocated),
              A(AppUpdates::Unavailable{
                  "Corvane can’t update itself while it runs from a temporary folder."}));
    EXPECT_EQ(AppUpdates::availability(true, team, LaunchLocation::settled),
              A(AppUpdates::Available{}));

    // An address without a public key doesn't count as a feed; there would be nothing to verify a
    // download against.
    AppUpdates::BuildInfo info;
    info.feedURL = "https://example.invalid/feed";
    EXPECT_FALSE(AppUpdates::hasFeed(info)); // no key
}

// The comparison is exact down to the case of the hex digits: "=", "&" and "+" inside a value
// become %3d, %26 and %2b, while the two UTF-8 bytes of "é" become %C3%A9. The "=" and "&" that
// remain bare are the ones joining names, values and pairs.
TEST(AppUpdates, QueryEscapesWhatWouldSplitAPair) {
    EXPECT_EQ(AppUpdates::query({}), "");
    EXPECT_EQ(
        AppUpdates::query({Parameter{"a key", "x=1&y+z", "", ""}, Parameter{"b", "é", "", ""}}),
        "a%20key=x%3d1%26y%2bz&b=%C3%A9");
}

// Counts the calls AppUpdates makes and returns fixed reports that tell the two sources apart: a
// preview yields "auto" and no report part, a real check yields "every" plus a report part. A URL
// containing every=1 therefore came from reportForCheck.
struct CountingUsage : UsageCounting {
    int loaded = 0, ended = 0, reports = 0;
    std::vector<bool> previewAsked;
    void checkLoaded() override { ++loaded; }
    void checkEnded() override { ++ended; }
    UsageReport preview(bool automatic, const UsageSystem &) override {
        previewAsked.push_back(automatic);
        return UsageReport{{Parameter{"auto", automatic ? "1" : "0", "", ""}}, std::nullopt};
    }
    UsageReport reportForCheck(bool, const UsageSystem &) override {
        ++reports;
        return UsageReport{{Parameter{"every", "1", "", ""}},
                           std::vector<Parameter>{Parameter{"report", "2026-W50", "", ""}}};
    }
};

// Without an updater the setting must still work: it can be changed, signals once, and is readable
// through the callback that AppUpdates installs in the usage object. That callback is asserted
// first because calling an empty std::function throws.
TEST(AppUpdates, AnUnavailableCopyKeepsAStandInSettingAndShowsTheRequest) {
    CountingUsage usage;
    AppUpdates::BuildInfo info;
    info.feedURL = "https://updates.example.invalid/feed?channel=main";
    AppUpdates updates(info, &usage, nullptr);
    EXPECT_FALSE(updates.canCheck());
    QSignalSpy spy(&updates, &AppUpdates::checksAutomaticallyChanged);
    updates.setChecksAutomatically(true);
    EXPECT_TRUE(updates.checksAutomatically());
    EXPECT_EQ(spy.count(), 1);
    ASSERT_TRUE(usage.checksAutomatically);
    EXPECT_TRUE(usage.checksAutomatically());

    // The feed address already has a query, so the parameters are joined with "&" instead of "?".
    // With an empty report the joining "&" stays at the end, as the next check expects.
    EXPECT_EQ(updates.everyCheckURL(updates.preview()),
              "https://updates.example.invalid/feed?channel=main&auto=1");
    EXPECT_EQ(updates.everyCheckURL(UsageReport{}),
              "https://updates.example.invalid/feed?channel=main&");
    EXPECT_TRUE(updates.feedParameters(false).empty()); // unavailable: nothing is reported
}

// An announcement is good for less than 60 seconds and is used up by the first takeRelaunch,
// whatever that returned. So 59.9 seconds passes, exactly 60.0 doesn't, and the second take in
// each round fails.
TEST(AppUpdates, RelaunchAnnouncementsHoldForUnderAMinuteAndOnce) {
    AppUpdates updates(AppUpdates::BuildInfo{}, nullptr, nullptr);
    const Date announced = date::fromSecondsSinceReferenceDate(1000);
    updates.now = [&] { return announced; };
    // The negative case is a clock set back between the announcement and the take; it still counts
    // as recent.
    const std::pair<double, bool> cases[] = {{59.9, true}, {60.0, false}, {-5, true}};
    for (const auto &[after, expected] : cases) {
        updates.willRelaunch();
        // The seconds are fractional, so they need an explicit cast to the clock's own duration
        // before they can be added to a Date.
        const auto at = announced + std::chrono::duration_cast<Date::duration>(
                                        std::chrono::duration<double>(after));
        EXPECT_EQ(updates.takeRelaunch(at), expected) << after;
        EXPECT_FALSE(updates.takeRelaunch(at)) << after;
    }
}

// Alerts can overlap, so they are counted rather than flagged: two shown and one finished still
// leaves one on screen.
TEST(AppUpdates, UpdaterWindowsAndAlertsAreCountedNeverBelowZero) {
    AppUpdates updates(AppUpdates::BuildInfo{}, nullptr, nullptr);
    updates.modalAlertWillShow();
    updates.modalAlertWillShow();
    updates.modalAlertDidFinish();
    EXPECT_TRUE(updates.isShowingUpdaterWindow());
    updates.modalAlertDidFinish();
    // One finish too many. If the count went to -1 here, the next modalAlertWillShow would bring
    // it only to 0 and the check after it would fail.
    updates.modalAlertDidFinish();
    EXPECT_FALSE(updates.isShowingUpdaterWindow());
    updates.modalAlertWillShow();
    EXPECT_TRUE(updates.isShowingUpdaterWindow());
    updates.modalAlertDidFinish();
    // The update window is tracked apart from the alerts: it shows while no alert is open, and the
    // end of the session clears it without a matching updateWindowShows(false).
    updates.updateWindowShows(true);
    EXPECT_TRUE(updates.isShowingUpdaterWindow());
    updates.updateSessionWillFinish();
    EXPECT_FALSE(updates.isShowingUpdaterWindow());

    QSignalSpy spy(&updates, &AppUpdates::waitingVersionChanged);
    EXPECT_FALSE(updates.willInstallOnQuit("1.4"));
    // Announcing the same version again keeps it waiting but must not signal a second time.
    EXPECT_FALSE(updates.willInstallOnQuit("1.4"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(updates.waitingVersion(), "1.4");
}

// --- The feed, served locally, with enclosures signed by a key made here ---

struct SigningKey {
    // Each SigningKey generates its own Ed25519 pair, so two instances never verify each other's
    // signatures. The unique_ptr frees the key through OpenSSL's own function.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{
        EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free};

    std::string publicKeyBase64() const {
        // A raw Ed25519 public key is 32 bytes. The length goes in as the buffer's size and comes
        // back as the number of bytes written; the signature buffer in sign works the same way
        // with 64.
        unsigned char raw[32];
        size_t length = sizeof raw;
        EVP_PKEY_get_raw_public_key(key.get(), raw, &length);
        return QByteArray(reinterpret_cast<char *>(raw), static_cast<qsizetype>(length))
            .toBase64()
            .toStdString();
    }

    std::string sign(const QByteArray &data) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        &EVP_MD_CTX_free);
        // The digest is null because Ed25519 does its own hashing and OpenSSL rejects a separate
        // one. For the same reason the data is signed in one EVP_DigestSign call, not fed in by
        // updates.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get());
        unsigned char signature[64];
        size_t length = sizeof signature;
        EVP_DigestSign(context.get(), signature, &length,
                       reinterpret_cast<const unsigned char *>(data.constData()),
                       static_cast<size_t>(data.size()));
        return QByteArray(reinterpret_cast<char *>(signature), static_cast<qsizetype>(length))
            .toBase64()
            .toStdString();
    }
};

// Each refusal changes one thing from the accepted call: a single letter of the data, the key, the
// signature's encoding, or an empty key. Malformed input must give false, not an exception.
TEST(UpdateSignature, AcceptsOnlyTheSignedBytesUnderTheirKey) {
    SigningKey key, other;
    const QByteArray data = "release archive";
    const std::string signature = key.sign(data);
    EXPECT_TRUE(UpdateSignature::isValid(data.toStdString(), signature, key.publicKeyBase64()));
    EXPECT_FALSE(UpdateSignature::isValid("release archivE", signature, key.publicKeyBase64()));
    EXPECT_FALSE(UpdateSignature::isValid(data.toStdString(), signature, other.publicKeyBase64()));
    EXPECT_FALSE(
        UpdateSignature::isValid(data.toStdString(), "not base64!", key.publicKeyBase64()));
    EXPECT_FALSE(UpdateSignature::isValid(data.toStdString(), signature, ""));
}

// Member order matters. The folder comes before the defaults file and download path made from it,
// and updates comes after the defaults, server and usage it works with, so it is destroyed before
// them. The updater pointer is borrowed; it points at the object handed to AppUpdates.
struct FeedFixture {
    QTemporaryDir folder;
    DefaultsStore defaults{folder.filePath("d.json").toStdString()};
    testing::LocalFeedServer server;
    SigningKey key;
    CountingUsage usage;
    std::unique_ptr<AppUpdates> updates;
    FeedUpdater *updater = nullptr;
    fs::path downloads = fs::path(folder.path().toStdString()) / "Updates";

    explicit FeedFixture(std::int64_t currentBuild = 13) {
        AppUpdates::BuildInfo info;
        info.feedURL = server.url("/feed.json");
        info.publicKey = key.publicKeyBase64();
        info.distribution = "test";
        info.version = "1.3";
        info.build = std::to_string(currentBuild);
        // The lambda captures info and currentBuild by reference, so it must run before this
        // constructor returns.
        updates = std::make_unique<AppUpdates>(info, &usage, [&](UpdaterDelegate &delegate) {
            auto made = std::make_unique<FeedUpdater>(
                FeedUpdater::Configuration{info.feedURL, info.publicKey, currentBuild,
                                           AppUpdates::userAgent(info), downloads},
                delegate, defaults);
            updater = made.get();
            return made;
        });
    }

    // Puts the archive and a feed describing it on the server. The length is taken from the served
    // bytes, and the signature goes into the JSON unescaped, which works because base64 has no
    // quotes or backslashes.
    void publish(const QByteArray &archive, const std::string &signature, const char *build) {
        server.bodies["/corvane-new.tar.gz"] = archive;
        server.bodies["/feed.json"] = QByteArray::fromStdString(
            std::string(R"({"version": "1.4", "build": ")") + build +
            R"(", "enclosure": {"url": "corvane-new.tar.gz", "length": )" +
            std::to_string(archive.size()) + R"(, "signature": ")" + signature + R"("}})");
    }

    // Good for one check per fixture: usage.ended is never reset, so a second call would not wait.
    // A failed ASSERT leaves this helper only, and the calling test goes on.
    void checkNow() {
        ASSERT_TRUE(updates->canCheck());
        updates->checkNow();
        // Wait for the local server's answers; the cap only keeps a broken run from hanging.
        const QDeadlineTimer cap(60000);
        // The server answers from this thread's event loop, so events have to be processed here;
        // blocking the thread would keep the answers from ever being sent.
        while (usage.ended == 0 && !cap.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_EQ(usage.ended, 1);
    }

    std::vector<std::string> downloaded() const {
        std::vector<std::string> names;
        std::error_code ignored;
        // With the error_code overload a folder that was never created gives an empty range
        // instead of an exception, so "nothing downloaded" and "no folder" both return an empty
        // list.
        for (const auto &entry : fs::directory_iterator(downloads, ignored))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST(FeedUpdater, KeepsANewerBuildOnlyWhenItsSignatureVerifies) {
    FeedFixture f;
    f.updates->setInstallsAutomatically(true);
    const QByteArray archive = "the new build";
    f.publish(archive, f.key.sign(archive), "14");
    {
        // With a umask of 0 nothing is masked off, so the 0600 checked below has to come from the
        // updater itself. The block limits the changed umask to the check.
        const corvane::testing::ScopedUmask everyone(0);
        f.checkNow();
    }
    EXPECT_EQ(f.updates->waitingVersion(), "1.4");
    EXPECT_EQ(f.downloaded(), std::vector<std::string>{"corvane-14.tar.gz"});
    EXPECT_EQ(corvane::testing::permissionsOf(f.downloads / "corvane-14.tar.gz"), 0600u)
        << "what is installed at quit is the user's alone, whatever the umask";
    EXPECT_EQ(f.usage.loaded, 1);
    EXPECT_TRUE(f.updates->lastChecked().has_value());
    // The feed and then the archive. This is an ASSERT because the lines below index into the
    // list.
    ASSERT_EQ(f.server.requests.size(), 2u);
    // A check under way carries the report for the check, with the week's details when due.
    EXPECT_EQ(f.server.requests[0].target, "/feed.json?every=1&report=2026-W50");
    EXPECT_EQ(f.usage.reports, 1);
    EXPECT_EQ(f.server.requests[0].userAgent, "Corvane/1.3 CorvaneUpdater/1.3");
}

// In the first case the signature belongs to the original text while other bytes are served; in
// the second the bytes are intact but another key signed them. publish declares the served size,
// so the length matches in both and the signature is what has to stop them.
TEST(FeedUpdater, ThrowsAwayAnEnclosureThatWasTamperedWith) {
    struct Case {
        const char *name;
        QByteArray served;
        bool signedByOtherKey;
    };
    for (const Case &c : {Case{"changed bytes", "the new build, changed", false},
                          Case{"another key", "the new build", true}}) {
        FeedFixture f;
        f.updates->setInstallsAutomatically(true);
        SigningKey other;
        const std::string signature =
            c.signedByOtherKey ? other.sign(c.served) : f.key.sign("the new build");
        f.publish(c.served, signature, "14");
        f.server.bodies["/corvane-new.tar.gz"] = c.served;
        f.checkNow();
        EXPECT_FALSE(f.updates->waitingVersion()) << c.name;
        EXPECT_TRUE(f.downloaded().empty()) << c.name;
    }
}

// The feed offers version 1.4 to a copy at 1.3, but both builds are 14, so nothing is newer. The
// single request is the feed's own; the archive is never fetched.
TEST(FeedUpdater, DownloadsNothingWithoutANewerBuild) {
    FeedFixture f(14);
    f.updates->setInstallsAutomatically(true);
    const QByteArray archive = "the same build";
    f.publish(archive, f.key.sign(archive), "14");
    f.checkNow();
    EXPECT_EQ(f.server.requests.size(), 1u);
    EXPECT_FALSE(f.updates->waitingVersion());
}

} // namespace
} // namespace corvane::ui

namespace corvane::ui {
namespace {

TEST(AppUpdates, ACopyBuiltHereStaysUnavailableWithTheReasonWhy) {
    QTemporaryDir folder;
    const auto info = AppUpdates::thisCopy(folder.path().toStdString());
    // This factory must not run at all. ADD_FAILURE records a call without ending the test, and
    // the null return is there to satisfy the signature.
    AppUpdates updates(info, nullptr, [](UpdaterDelegate &) -> std::unique_ptr<Updater> {
        ADD_FAILURE() << "no updater is made for a copy without a feed";
        return nullptr;
    });
    EXPECT_FALSE(updates.canCheck());
    EXPECT_EQ(updates.availability(),
              AppUpdates::Availability(AppUpdates::Unavailable{
                  "This copy was built on this computer rather than for the download page, so "
                  "it doesn’t update itself."}));
    EXPECT_EQ(updates.userAgent(), "Corvane/0.1.0 CorvaneUpdater/0.1.0");
}

} // namespace
} // namespace corvane::ui
