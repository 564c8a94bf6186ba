#pragma once

#include "CorvaneUI/Phone/PhoneConsoleRecords.h"

#include <filesystem>
#include <string>
#include <vector>

class QWidget;

namespace corvane::ui {

class AppSettings;
class PhoneConsole;
struct PhoneConsoleStatus;

// The settings window's Claude App tab: the switch that runs the phone console, the console's
// status, the folder that folders made from the phone go in, and the console's log. It keeps no
// state of its own. The console, until start-up has made it, may be absent.
namespace PhoneSettingsView {

QWidget *make(AppSettings &settings, PhoneConsole *phone, QWidget *parent);

// The new-folders parent as the tab shows it: inside the home folder with "~", without a final
// "/" (the root folder stays "/").
std::string shown(const std::filesystem::path &folder, const std::filesystem::path &home);

// One day of the log as the tab shows it: its title ("Today", "Yesterday" or the medium date)
// and its entries' texts and times of day, in the log's order.
struct LogDay {
    struct Row {
        std::string text;
        std::string time;
        bool operator==(const Row &) const = default;
    };
    std::string title;
    std::vector<Row> rows;
    bool operator==(const LogDay &) const = default;
};
// The log, newest first, in one group per run of entries of the same day in the user's time
// zone: entries of one day that the log does not hold side by side make two groups.
std::vector<LogDay> logDays(const std::vector<PhoneConsoleLog::Entry> &log);

// The status line's symbol and whether it is drawn in the warning colour or green.
struct StatusLook {
    const char *symbol;
    enum class Ink { secondary, orange, green } ink;
    bool offersTryAgain;
};
StatusLook look(const PhoneConsoleStatus &status);

} // namespace PhoneSettingsView

} // namespace corvane::ui
