#pragma once

#include "model/Date.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QSettings;

namespace corvane::ui {

// The application's user defaults: typed reads and writes over QSettings in the JSON settings
// format. A read answers nothing when the key is missing or holds another type than asked for,
// so that callers fall back to their default; a stored "false" string never reads as a Boolean.
// Main thread only.
class DefaultsStore {
public:
    // The standard store: organisation "co.quenstrom", application "Corvane".
    static std::unique_ptr<DefaultsStore> standard();
    // A store kept in the given file (tests, tools).
    explicit DefaultsStore(const std::string &filePath);
    ~DefaultsStore();
    DefaultsStore(const DefaultsStore &) = delete;
    DefaultsStore &operator=(const DefaultsStore &) = delete;

    bool contains(std::string_view key) const;

    std::optional<bool> boolean(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    // Integers read as numbers too.
    std::optional<double> number(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;
    std::optional<std::vector<std::string>> strings(std::string_view key) const;
    std::optional<QByteArray> data(std::string_view key) const;
    std::optional<Date> date(std::string_view key) const;

    void setBoolean(std::string_view key, bool value);
    void setInteger(std::string_view key, std::int64_t value);
    void setNumber(std::string_view key, double value);
    void setString(std::string_view key, std::string_view value);
    void setStrings(std::string_view key, const std::vector<std::string> &value);
    void setData(std::string_view key, const QByteArray &value);
    void setDate(std::string_view key, Date value);
    void remove(std::string_view key);

    // Writes pending changes to the file.
    void sync();

private:
    explicit DefaultsStore(std::unique_ptr<QSettings> settings);

    std::unique_ptr<QSettings> settings_;
};

} // namespace corvane::ui
