#pragma once

#include "CorvaneCore/System/PrivateFolder.h"

#include "model/Date.h"

#include <QByteArray>
#include <QVariantMap>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

class QObject;

namespace corvane::ui {

// The application's user defaults: typed reads and writes of one file in the JSON settings
// format. A read answers nothing when the key is missing or holds another type than asked for,
// so that callers fall back to their default; a stored "false" string never reads as a Boolean.
//
// The file holds the phone console's log, so it is the user's alone: it is written whole by way
// of an AtomicFile with mode 0600, and an existing file's mode is mended to that when it is read.
// A file that holds no settings (garbage, cut short, empty, unreadable) is never written over:
// it is moved aside under a dated name, or left where it is when it cannot be (then nothing is
// written at all), and the store starts from the defaults. Changes are
// written once the event loop next runs, by sync(), and when the store goes. Main thread only.
class DefaultsStore {
public:
    // The standard store: "co.quenstrom/Corvane.json" in the user's configuration folder
    // ($XDG_CONFIG_HOME, else ~/.config).
    static std::unique_ptr<DefaultsStore> standard();
    // A store kept in the given file (tests, tools).
    explicit DefaultsStore(const std::string &filePath);
    ~DefaultsStore();
    DefaultsStore(const DefaultsStore &) = delete;
    DefaultsStore &operator=(const DefaultsStore &) = delete;

    bool contains(std::string_view key) const;

    std::optional<bool> boolean(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<std::vector<std::string>> strings(std::string_view key) const;
    std::optional<QByteArray> data(std::string_view key) const;
    std::optional<Date> date(std::string_view key) const;

    void setBoolean(std::string_view key, bool value);
    void setInteger(std::string_view key, std::int64_t value);
    void setString(std::string_view key, std::string_view value);
    void setStrings(std::string_view key, const std::vector<std::string> &value);
    void setData(std::string_view key, const QByteArray &value);
    void setDate(std::string_view key, Date value);
    void remove(std::string_view key);

    // Writes pending changes to the file.
    void sync();

    const std::filesystem::path &filePath() const { return path_; }
    // Where the file's bytes were moved at start when they held no settings; then the store
    // started from the defaults.
    const std::optional<std::filesystem::path> &damagedFileKept() const { return damagedKept_; }
    // Why a file that held no settings could not be moved aside at start (its folder cannot be
    // written, say): it stays as it was, the store started from the defaults, and nothing
    // changed in this run is saved.
    const std::optional<std::error_code> &damagedFileStuck() const { return damagedFileStuck_; }

    // A settings file, or its folder, that another account could have put in place or written
    // to: nothing was read from it, the store started from the defaults, and nothing is written.
    // The application does not start over it.
    struct Refusal {
        std::filesystem::path place;
        core::OthersReach reach;
    };
    const std::optional<Refusal> &refused() const { return refused_; }

    // The name a damaged file is kept under, beside it: "Corvane.json" read damaged at
    // 2026-12-28 01:30:00 local time is kept as "Corvane-damaged-2026-12-28-013000.json".
    static std::string damagedName(const std::filesystem::path &file, std::tm localTime);

private:
    void load();
    void changed();
    void refuse(const std::filesystem::path &place, core::OthersReach reach);

    std::filesystem::path path_;
    QVariantMap values_;
    std::optional<std::filesystem::path> damagedKept_;
    std::optional<std::error_code> damagedFileStuck_;
    std::optional<Refusal> refused_;
    // False when a damaged file could not be moved aside: it stays, and nothing replaces it.
    bool mayWrite_ = true;
    bool dirty_ = false;
    bool saveScheduled_ = false;
    bool lastWriteFailed_ = false;
    // The context of the deferred save, which goes with the store.
    std::unique_ptr<QObject> saver_;
};

} // namespace corvane::ui
