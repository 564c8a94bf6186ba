/*
 * Keeps the settings in a map in memory, filled once from the file at construction, so the getters
 * read memory and not the disk. Setters alter the map and mark it dirty; one deferred save per
 * turn of the event loop then has `sync` write the whole map out. Loading settles whether writing
 * may happen later: `mayWrite_` goes false when the file is refused or a damaged one cannot be
 * moved, and from then on changes live in memory only. A file that is simply missing leaves
 * writing allowed.
 */
#include "CorvaneUI/Platform/DefaultsStore.h"

#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Platform/JsonSettingsFormat.h"

#include "CorvaneCore/System/AtomicFile.h"
#include "CorvaneCore/System/PrivateFolder.h"
#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/UniqueFd.h"

#include "model/Log.h"

#include <QBuffer>
#include <QDateTime>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <fmt/format.h>
#include <limits>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::ui {

namespace {

// Both the mode an existing file is mended to and the one a new file is written with.
constexpr mode_t privateMode = 0600;

// The whole file, its mode mended to the user's alone on the way; nothing when it cannot be
// read, with `error` set to why (ENOENT: there is none), or when another account could have
// written it, with `reach` set to how (a link's target is looked at here, the link before).
std::optional<QByteArray> readPrivately(const std::filesystem::path &file, int &error,
                                        std::optional<core::OthersReach> &reach) {
    core::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        error = errno;
        return std::nullopt;
    }
    struct stat status {};
    // Asked of the open descriptor, not of the path, so that the file checked is the one read even
    // if the name is pointed elsewhere meanwhile.
    if (::fstat(fd.get(), &status) == 0) {
        if (reach = core::othersReach(status); reach) {
            error = EACCES;
            return std::nullopt;
        }
        // A file found at 0644, say, becomes 0600. A failure is logged and the reading goes on.
        if (S_ISREG(status.st_mode) && (status.st_mode & 07777) != privateMode &&
            ::fchmod(fd.get(), privateMode) != 0) {
            // Read before the logger runs, which may make calls of its own.
            const int cause = errno;
            Log::ui().error("the settings file's mode could not be mended: {}",
                            Log::pub(core::errorNumberText(cause)));
        }
    }
    QByteArray bytes;
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got == 0)
            return bytes;
        // A signal cut the call short before any byte came, so it is simply made again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            return std::nullopt;
        }
        bytes.append(chunk, got);
    }
}

// Moves `file` to `kept` unless something stands there already.
bool moveWithoutReplacing(const std::filesystem::path &file, const std::filesystem::path &kept) {
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Any other errno, EEXIST among them, is left as it stands for the caller to judge, as is the
    // one a failed `link` sets below.
    if (errno != EINVAL)
        return false;
    // A file system without the flag: a second name that cannot replace anything, then the
    // first one goes.
    if (::link(file.c_str(), kept.c_str()) != 0)
        return false;
    ::unlink(file.c_str());
    return true;
}

// The damaged file, moved beside itself under a dated name; nothing when it could not be, with
// `error` set to why.
std::optional<std::filesystem::path> keepDamaged(const std::filesystem::path &file, int &error) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    ::localtime_r(&now, &local);
    const std::string name = DefaultsStore::damagedName(file, local);
    const std::filesystem::path stem = std::filesystem::path(name).stem();
    // Two files damaged within one second would share a name, so a taken name gets a number:
    // "Corvane-damaged-2026-12-28-013000.json", then the same with "-2" before ".json", and so on
    // up to "-20".
    for (int attempt = 1; attempt <= 20; ++attempt) {
        const std::filesystem::path kept =
            file.parent_path() / (attempt == 1 ? name
                                               : fmt::format("{}-{}{}", stem.string(), attempt,
                                                             file.extension().string()));
        if (moveWithoutReplacing(file, kept))
            return kept;
        // Only a taken name is worth another try; a folder that cannot be written would fail the
        // next name too.
        if (errno != EEXIST)
            break;
    }
    error = errno;
    Log::ui().error("the damaged settings file could not be kept aside: {}",
                    Log::pub(core::errorNumberText(error)));
    return std::nullopt;
}

// The file a write replaces: a settings file that is a link to another stays one.
std::filesystem::path writtenFile(const std::filesystem::path &file) {
    std::error_code error;
    if (!std::filesystem::is_symlink(file, error))
        return file;
    // The link is followed here because replacing the path itself would put a plain file where the
    // link stood. On an error the path is used as given.
    const auto target = std::filesystem::weakly_canonical(file, error);
    return error ? file : target;
}

// A fractional type does not count, even with a whole value: a 3.0 in the file is read as a
// double, and `integer` answers nothing for it.
bool isInteger(const QVariant &value) {
    const int type = value.typeId();
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
           type == QMetaType::ULongLong;
}

} // namespace

std::unique_ptr<DefaultsStore> DefaultsStore::standard() {
    // `GenericConfigLocation` is the bare configuration folder, without an application's name, so
    // the store adds its own folder below it.
    const std::filesystem::path folder =
        toStdString(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    return std::make_unique<DefaultsStore>((folder / "co.quenstrom" / "Corvane.json").string());
}

DefaultsStore::DefaultsStore(const std::string &filePath)
    : path_(filePath), saver_(std::make_unique<QObject>()) {
    load();
}

DefaultsStore::~DefaultsStore() {
    // Saves what was changed since the event loop last ran. `saver_` goes with the members
    // afterwards and takes a pending timer with it, so the timer's lambda cannot run on a store
    // that is gone.
    sync();
}

std::string DefaultsStore::damagedName(const std::filesystem::path &file, std::tm localTime) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &localTime);
    return file.stem().string() + "-damaged-" + stamp + file.extension().string();
}

void DefaultsStore::load() {
    // A file or folder another account could have put in place or written to is neither read
    // nor written over: its settings could name any program to run as this user.
    std::optional<core::OthersReach> reach;
    // The folder is looked at before the file. A bare file name has an empty parent, which is
    // skipped.
    for (const auto &place : {path_.parent_path(), path_})
        if (!place.empty() && (reach = core::othersReachOf(place))) {
            refuse(place, *reach);
            return;
        }
    int error = 0;
    const auto bytes = readPrivately(path_, error, reach);
    // Tested before the error, since a refused file also reports EACCES and would otherwise be
    // taken for a damaged one and moved aside.
    if (reach) {
        refuse(path_, *reach);
        return;
    }
    // With no file there is nothing to keep, and the first change will create it.
    if (!bytes && error == ENOENT)
        return;
    if (bytes) {
        // Every file this store writes holds an object, "{}" at the least.
        QByteArray copy = *bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        QSettings::SettingsMap read;
        // The blank test is needed because `JsonSettingsFormat::read` accepts blank text as an
        // empty map, while this store takes a blank file for a damaged one.
        if (!bytes->trimmed().isEmpty() && JsonSettingsFormat::read(buffer, read)) {
            values_ = std::move(read);
            return;
        }
    }
    Log::ui().error(
        "the settings file held no settings ({}); starting from the defaults",
        Log::pub(bytes ? std::string("not a JSON object") : core::errorNumberText(error)));
    int keepError = 0;
    damagedKept_ = keepDamaged(path_, keepError);
    // Once the old file is out of the way its name is free for a new one; otherwise this flag is
    // what stops `sync` from replacing it.
    mayWrite_ = damagedKept_.has_value();
    if (!mayWrite_)
        damagedFileStuck_ = std::error_code(keepError, std::generic_category());
}

// Leaves the file where it is, unlike a damaged one. Setters still work on the map, but `sync`
// turns back at `mayWrite_`.
void DefaultsStore::refuse(const std::filesystem::path &place, core::OthersReach reach) {
    Log::ui().error("the settings file is not read: {} {}", Log::priv(place.string()),
                    Log::pub(std::string(reach == core::OthersReach::ownedByAnother
                                             ? "belongs to another user"
                                             : "may be written by other users")));
    refused_ = Refusal{place, reach};
    mayWrite_ = false;
}

// Ten setters called in a row cost one write, as the flag keeps further timers from being started
// until the first has run.
void DefaultsStore::changed() {
    dirty_ = true;
    if (saveScheduled_)
        return;
    saveScheduled_ = true;
    QTimer::singleShot(0, saver_.get(), [this] {
        // Cleared first, so that a change made from here on starts a new timer.
        saveScheduled_ = false;
        sync();
    });
}

// True for a value of whatever type, even a JSON null, so a typed getter may still answer nothing
// for the key.
bool DefaultsStore::contains(std::string_view key) const {
    return values_.contains(toQString(key));
}

std::optional<bool> DefaultsStore::boolean(std::string_view key) const {
    // A missing key yields an invalid `QVariant`, whose type is not Bool, so one test covers both
    // a missing key and a wrong type. The getters below rely on the same.
    const QVariant value = values_.value(toQString(key));
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

std::optional<std::int64_t> DefaultsStore::integer(std::string_view key) const {
    const QVariant value = values_.value(toQString(key));
    if (!isInteger(value))
        return std::nullopt;
    // Above the largest signed value the conversion would wrap into a negative number.
    if (value.typeId() == QMetaType::ULongLong &&
        value.toULongLong() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return value.toLongLong();
}

std::optional<std::string> DefaultsStore::string(std::string_view key) const {
    const QVariant value = values_.value(toQString(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return toStdString(value.toString());
}

std::optional<std::vector<std::string>> DefaultsStore::strings(std::string_view key) const {
    const QVariant value = values_.value(toQString(key));
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    std::vector<std::string> result;
    // One element that is not a string voids the whole answer: ["a", 1] gives nothing, not ["a"].
    // An empty array gives an empty vector.
    for (const QVariant &element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        result.push_back(toStdString(element.toString()));
    }
    return result;
}

std::optional<QByteArray> DefaultsStore::data(std::string_view key) const {
    const QVariant value = values_.value(toQString(key));
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

std::optional<Date> DefaultsStore::date(std::string_view key) const {
    const QVariant value = values_.value(toQString(key));
    if (value.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return Date(std::chrono::milliseconds(value.toDateTime().toMSecsSinceEpoch()));
}

void DefaultsStore::setBoolean(std::string_view key, bool value) {
    values_.insert(toQString(key), value);
    changed();
}

void DefaultsStore::setInteger(std::string_view key, std::int64_t value) {
    // The cast matters where `std::int64_t` is `long`: a `QVariant` made from a `long` has the
    // type `QMetaType::Long`, which `isInteger` does not take.
    values_.insert(toQString(key), QVariant::fromValue(static_cast<qlonglong>(value)));
    changed();
}

void DefaultsStore::setString(std::string_view key, std::string_view value) {
    values_.insert(toQString(key), toQString(value));
    changed();
}

void DefaultsStore::setStrings(std::string_view key, const std::vector<std::string> &value) {
    // The same list type that the file's arrays are read as, so `strings` sees one shape before
    // and after a restart.
    QVariantList list;
    for (const std::string &element : value)
        list.push_back(toQString(element));
    values_.insert(toQString(key), list);
    changed();
}

void DefaultsStore::setData(std::string_view key, const QByteArray &value) {
    values_.insert(toQString(key), value);
    changed();
}

void DefaultsStore::setDate(std::string_view key, Date value) {
    // Whatever is finer than a millisecond is cut off, as `QDateTime` holds no more.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(value.time_since_epoch()).count();
    values_.insert(toQString(key), QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC));
    changed();
}

void DefaultsStore::remove(std::string_view key) {
    // Removing a key that is not there causes no write.
    if (values_.remove(toQString(key)) > 0)
        changed();
}

void DefaultsStore::sync() {
    if (!dirty_ || !mayWrite_)
        return;
    QByteArray text;
    QBuffer buffer(&text);
    buffer.open(QIODevice::WriteOnly);
    JsonSettingsFormat::write(buffer, values_);
    try {
        // Resolved anew for each write, so a link put in place or repointed since the start is
        // followed too.
        const std::filesystem::path file = writtenFile(path_);
        core::makePrivateFolders(file.parent_path());
        core::writeFileAtomically(file, std::string_view(text.constData(), text.size()),
                                  privateMode);
        dirty_ = false;
        // Reset so that a later failure is logged again.
        lastWriteFailed_ = false;
    } catch (const std::exception &error) {
        // Kept as changed, so the next change or sync tries again; said once until one works.
        if (!lastWriteFailed_)
            Log::ui().error("the settings could not be written: {}", Log::priv(error));
        lastWriteFailed_ = true;
    }
}

} // namespace corvane::ui
