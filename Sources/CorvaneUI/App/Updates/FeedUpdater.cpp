/*
 * Runs one update check, from the feed request to the saved archive. checkForUpdates() detaches
 * check(), which admits one cycle at a time and hands the work to runCycle(); that fetches the
 * feed, compares builds, then fetches, verifies and saves the enclosure before telling the
 * delegate. A cycle results in an error text, or in nullopt both for success and for nothing to
 * do. check() and runCycle() hold a QPointer to the updater, because it can be destroyed during an
 * await and its members must not be touched after that.
 */
#include "CorvaneUI/App/Updates/FeedUpdater.h"

#include "CorvaneCore/System/AtomicFile.h"
#include "CorvaneCore/System/PrivateFolder.h"
#include "CorvaneUI/App/Updates/UpdateQuery.h"
#include "CorvaneUI/App/Updates/UpdateSignature.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Platform/DefaultsStore.h"

#include "model/Json.h"
#include "model/WholeNumber.h"

#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <charconv>

namespace corvane::ui {

namespace {

constexpr std::string_view checksKey = "Updater.AutomaticallyChecks";
constexpr std::string_view downloadsKey = "Updater.AutomaticallyDownloads";
constexpr std::string_view lastCheckKey = "Updater.LastCheck";
// No release of this application comes near this; a bigger answer is not an update.
constexpr qint64 largestEnclosure = 512LL * 1024 * 1024;

struct Fetched {
    QByteArray body;
    std::optional<std::string> error;
};

// The URL and the user agent are taken by value so that they live in the coroutine's frame across
// the await.
QCoro::Task<Fetched> fetch(QNetworkAccessManager &network, QUrl url, std::string userAgent) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, toQString(userAgent));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = network.get(request);
    co_await qCoro(reply.data(), &QNetworkReply::finished);
    if (!reply)
        co_return Fetched{{}, "The request was cancelled."};
    // Deletion waits for the event loop, so the reply can still be read below, and every later
    // exit is covered.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        co_return Fetched{{}, toStdString(reply->errorString())};
    const QByteArray body = reply->readAll();
    // This limits feeds as well as archives; a body of exactly 536,870,912 bytes still passes.
    if (body.size() > largestEnclosure)
        co_return Fetched{{}, "The answer is too large to be an update."};
    co_return Fetched{body, std::nullopt};
}

// The build must be a JSON string: "14" gives 14, while a bare 14 gives nullopt.
std::optional<std::int64_t> parseBuild(const Json &value) {
    if (!value.is_string())
        return std::nullopt;
    return wholeInteger<std::int64_t>(value.get_ref<const std::string &>());
}

} // namespace

FeedUpdater::FeedUpdater(Configuration configuration, UpdaterDelegate &delegate,
                         DefaultsStore &defaults, QObject *parent)
    : QObject(parent), configuration_(std::move(configuration)), delegate_(delegate),
      defaults_(defaults), network_(std::make_unique<QNetworkAccessManager>()) {}

// Defined here because the header only forward-declares QNetworkAccessManager, and the unique_ptr
// needs the complete type to delete it.
FeedUpdater::~FeedUpdater() = default;

bool FeedUpdater::automaticallyChecks() const {
    return defaults_.boolean(checksKey).value_or(false);
}

void FeedUpdater::setAutomaticallyChecks(bool value) {
    defaults_.setBoolean(checksKey, value);
}

bool FeedUpdater::automaticallyDownloads() const {
    return defaults_.boolean(downloadsKey).value_or(false);
}

void FeedUpdater::setAutomaticallyDownloads(bool value) {
    defaults_.setBoolean(downloadsKey, value);
}

std::optional<Date> FeedUpdater::lastCheck() const {
    return defaults_.date(lastCheckKey);
}

void FeedUpdater::checkForUpdates() {
    detach(check(true), "checking for updates");
}

QCoro::Task<> FeedUpdater::check(bool userInitiated) {
    // A check asked for while another runs ends here, without a cycleFinished() of its own.
    if (inProgress_)
        co_return;
    inProgress_ = true;
    QPointer<FeedUpdater> self(this);
    const std::optional<std::string> error = co_await runCycle(userInitiated);
    if (!self)
        co_return;
    // The flag and the date are set before the callback, so a delegate that asks for
    // sessionInProgress() or lastCheck() there sees the finished cycle. Failed cycles are dated
    // too.
    inProgress_ = false;
    defaults_.setDate(lastCheckKey, std::chrono::system_clock::now());
    delegate_.cycleFinished(error);
}

QCoro::Task<std::optional<std::string>> FeedUpdater::runCycle(bool userInitiated) {
    std::vector<UsageReport::Parameter> parameters;
    for (auto &record : delegate_.feedParameters(false))
        parameters.push_back(
            {record["key"], record["value"], record["displayKey"], record["displayValue"]});
    const QUrl feedURL(
        toQString(UpdateQuery::withQuery(configuration_.feedURL, UpdateQuery::query(parameters))));
    QPointer<FeedUpdater> self(this);
    const Fetched feed = co_await fetch(*network_, feedURL, configuration_.userAgent);
    if (!self)
        co_return std::nullopt;
    if (feed.error)
        co_return feed.error;
    // With exceptions turned off, broken JSON yields a discarded value, which the object test
    // below rejects.
    const Json document = Json::parse(feed.body.constData(),
                                      feed.body.constData() + feed.body.size(), nullptr, false);
    if (!document.is_object())
        co_return "The update feed could not be read.";
    delegate_.feedLoaded();

    const auto build = document.contains("build") ? parseBuild(document["build"]) : std::nullopt;
    const Json enclosure = document.value("enclosure", Json());
    // The order matters: value() throws on anything but an object, so is_object() has to come
    // before the enclosure's fields are read.
    if (!build || !document.value("version", Json()).is_string() || !enclosure.is_object() ||
        !enclosure.value("url", Json()).is_string() ||
        !enclosure.value("signature", Json()).is_string())
        co_return "The update feed could not be read.";
    if (*build <= configuration_.currentBuild)
        co_return std::nullopt;
    if (!userInitiated && !automaticallyDownloads())
        co_return std::nullopt;

    // A relative address is resolved against the feed's: "corvane-14.tar.gz" beside
    // "/updates/feed.json" becomes "/updates/corvane-14.tar.gz", without the feed's query.
    const QUrl enclosureURL =
        feedURL.resolved(QUrl(toQString(enclosure["url"].get<std::string>())));
    if (enclosureURL.scheme() != "https" && enclosureURL.scheme() != "http")
        co_return "The update’s address is not a web address.";
    const Fetched archive = co_await fetch(*network_, enclosureURL, configuration_.userAgent);
    if (!self)
        co_return std::nullopt;
    if (archive.error)
        co_return archive.error;
    if (enclosure.contains("length") && enclosure["length"].is_number_integer() &&
        enclosure["length"].get<qint64>() != archive.body.size())
        co_return "The update was not downloaded whole.";
    const std::string_view bytes(archive.body.constData(),
                                 static_cast<std::size_t>(archive.body.size()));
    // Verification comes before the first write, so a rejected archive never reaches the downloads
    // folder.
    if (!UpdateSignature::isValid(bytes, enclosure["signature"].get<std::string>(),
                                  configuration_.publicKeyBase64))
        co_return "The update’s signature is not valid, so it was thrown away.";

    std::error_code ignored;
    core::makePrivateFolders(configuration_.downloads, ignored);
    // The name is built from the parsed number, not from the feed's text, so the feed cannot put
    // path characters into it.
    const auto name = "corvane-" + std::to_string(*build) + ".tar.gz";
    // What is installed at quit is the user's alone, whatever the umask.
    try {
        core::writeFileAtomically(configuration_.downloads / name, std::string_view(bytes), 0600);
    } catch (const std::exception &) {
        co_return "The update could not be saved.";
    }
    delegate_.willInstallOnQuit(document["version"].get<std::string>());
    co_return std::nullopt;
}

} // namespace corvane::ui
