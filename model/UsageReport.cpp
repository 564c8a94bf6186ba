/*
 * Turns a week's usage counters and a few facts about the machine into key/value parameters, each
 * paired with text to show a person. The work starts in make, which builds the basic list for any
 * check and adds the details only when isDue agrees or a preview is asked for. Both lists then
 * pass through isWellFormed, and a value outside its permitted set is dropped. Session and crash
 * counts become coarse ranges before they enter a list. The version, kernel and machine-name
 * helpers reduce raw system text to short values that can serve as inputs.
 */
#include "model/UsageReport.h"

#include "model/Hashing.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <regex>

namespace corvane {

namespace {

using Parameter = UsageReport::Parameter;

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// Letters and digits count as word characters; so does any non-ASCII byte, which belongs to a
// character that may be a letter.
bool isWordByte(char c) {
    // The cast comes first because std::isalnum is undefined for negative values, and plain char
    // may be signed.
    return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
}

// regex_match must consume the whole value, so the patterns need no anchors: "2025-03-05" fails
// the year-month pattern although it begins with a match.
bool matches(const std::string &value, const char *pattern) {
    return std::regex_match(value, std::regex(pattern));
}

bool isOneOf(const std::string &value, std::initializer_list<std::string_view> allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

Parameter flag(std::string key, bool on, std::string displayKey, std::string yes, std::string no) {
    return {std::move(key), on ? "1" : "0", std::move(displayKey), on ? yes : no};
}

std::vector<Parameter> detailsOf(const UsageReport::Inputs &inputs) {
    const UsageWeek &week = inputs.week;
    auto usedFeature = [&](UsageWeek::Feature feature) { return week.used.count(feature) > 0; };
    // daysOpen never exceeds 7, which keeps this inside the "[0-7]" pattern and makes the "of 7"
    // text true.
    std::string days = std::to_string(week.daysOpen(inputs.now, inputs.calendar));
    std::string started = UsageReport::sessions(week.started);
    std::string resumed = UsageReport::sessions(week.resumed);
    std::string unclean = UsageReport::unclean(week.unclean);
    // A week that recorded no hosting is reported as bundled, the lowest value, instead of leaving
    // the parameter out.
    UsageWeek::Hosting hosting = week.tmux.value_or(UsageWeek::Hosting::bundled);
    return {
        {"report", "1", "Report format", "1"},
        {"installed", inputs.installed, "Installed", inputs.installed},
        {"days", days, "Days open", days + " of 7"},
        {"started", started, "Sessions started", started},
        {"resumed", resumed, "Sessions resumed", resumed},
        {"claude", week.claudeCode.value_or("0"), "Claude Code",
         week.claudeCode.value_or("Not used")},
        {"codex", week.codex.value_or("0"), "Codex", week.codex.value_or("Not used")},
        flag("remote", usedFeature(UsageWeek::Feature::remote), "Remote computers", "Used",
             "Not used"),
        flag("phone", inputs.phone, "Claude App", "On", "Off"),
        flag("editor", usedFeature(UsageWeek::Feature::editor), "Editor", "Used", "Not used"),
        flag("shells", usedFeature(UsageWeek::Feature::shells), "Terminals beside a session",
             "Used", "Not used"),
        flag("overview", usedFeature(UsageWeek::Feature::overview), "Show All Sessions", "Used",
             "Not used"),
        flag("files", usedFeature(UsageWeek::Feature::files), "File panel", "Used", "Not used"),
        flag("notice", usedFeature(UsageWeek::Feature::notice), "Format notice", "Shown",
             "Not shown"),
        {"tmux", std::string(rawValue(hosting)), "tmux", std::string(displayName(hosting))},
        {"unclean", unclean, "Ended without quitting", unclean},
    };
}

// Removes rejected parameters without an error and keeps the rest in order. An osMajor of 0, for
// example, becomes "0", fails the "os" pattern, and the list simply has no "os" entry.
std::vector<Parameter> wellFormed(std::vector<Parameter> parameters) {
    std::erase_if(parameters, [](const Parameter &p) { return !UsageReport::isWellFormed(p); });
    return parameters;
}

} // namespace

std::vector<Parameter> UsageReport::parameters() const {
    std::vector<Parameter> all = everyCheck;
    if (details)
        all.insert(all.end(), details->begin(), details->end());
    return all;
}

UsageReport UsageReport::make(const Inputs &inputs, Purpose purpose) {
    std::string os = std::to_string(inputs.osMajor);
    bool arm = inputs.architecture == Architecture::arm64;
    std::vector<Parameter> everyCheck{
        {"os", os, "Linux", os},
        {"arch", std::string(rawValue(inputs.architecture)), "Architecture",
         arm ? "ARM" : "x86-64"},
    };
    if (inputs.firstCheck)
        everyCheck.push_back({"first", "1", "First check", "Yes"});

    UsageReport report;
    report.everyCheck = wellFormed(std::move(everyCheck));
    // A preview skips the due test, so the details can be seen even with sharing off. When neither
    // condition holds, details stays absent, which is distinct from an empty list under
    // operator==.
    bool due = purpose == Purpose::preview ||
               isDue(inputs.sharing, inputs.checksAutomatically, inputs.week, inputs.now);
    if (due)
        report.details = wellFormed(detailsOf(inputs));
    return report;
}

bool UsageReport::isDue(bool sharing, bool checksAutomatically, const UsageWeek &week, Date now) {
    // Elapsed time is in seconds, to match the week constant (7 * 24 * 3600 = 604800). Exactly one
    // week counts as due; a start later than now gives a negative value and is not due.
    double elapsed = std::chrono::duration<double>(now - week.start).count();
    return sharing && checksAutomatically && elapsed >= UsageReport::week;
}

// Judges the key and value only; the display texts are not examined. A key without a branch here
// reaches the final return and is refused, so a parameter added to make or detailsOf also needs
// its rule here or it vanishes from the report.
bool UsageReport::isWellFormed(const Parameter &parameter) {
    const std::string &key = parameter.key;
    const std::string &value = parameter.value;
    if (key == "os")
        return matches(value, "[1-9][0-9]{0,2}");
    if (key == "arch")
        return isOneOf(value, {"arm64", "x86_64"});
    if (key == "first" || key == "report")
        return value == "1";
    // The year-month shape that UsageWeek::month prints, limited to the years 2000 to 2099.
    if (key == "installed")
        return matches(value, "20[0-9]{2}-(0[1-9]|1[0-2])");
    if (key == "days")
        return matches(value, "[0-7]");
    if (key == "started" || key == "resumed")
        return isOneOf(value, {"0", "1-5", "6-20", "21+"});
    // "0" stands for a tool with no recorded version; the other form is what minorVersion returns,
    // such as "2.1".
    if (key == "claude" || key == "codex") {
        return value == "0" || matches(value, "[0-9]{1,4}\\.[0-9]{1,4}");
    }
    if (isOneOf(key, {"remote", "phone", "editor", "shells", "overview", "files", "notice"})) {
        return value == "0" || value == "1";
    }
    if (key == "tmux")
        return isOneOf(value, {"bundled", "path", "none"});
    if (key == "unclean")
        return isOneOf(value, {"0", "1", "2-5", "6+"});
    return false;
}

// Zero and negative counts share "0"; 5 gives "1-5", 6 gives "6-20" and 21 gives "21+". These
// texts must stay equal to the list in isWellFormed, or the parameter is dropped.
std::string UsageReport::sessions(std::int64_t count) {
    if (count <= 0)
        return "0";
    if (count <= 5)
        return "1-5";
    if (count <= 20)
        return "6-20";
    return "21+";
}

// Finer at the low end than sessions: 1 has its own value, 2 gives "2-5" and 6 gives "6+". The
// same texts are listed in isWellFormed.
std::string UsageReport::unclean(std::int64_t count) {
    if (count <= 0)
        return "0";
    if (count == 1)
        return "1";
    if (count <= 5)
        return "2-5";
    return "6+";
}

std::optional<std::string> UsageReport::minorVersion(std::string_view version) {
    // The first place matching a word boundary, 1-4 digits, ".", 1-4 digits. A digit run can
    // only start where the previous character is not a word character.
    for (std::size_t at = 0; at < version.size(); ++at) {
        // In "v2.1" the 2 follows a letter and is skipped, and the 1 has no minor number after it,
        // so the result is absent.
        if (!isDecimalDigit(version[at]) || (at > 0 && isWordByte(version[at - 1])))
            continue;
        std::size_t majorEnd = at;
        while (majorEnd < version.size() && isDecimalDigit(version[majorEnd]))
            ++majorEnd;
        // Steps over the separator before knowing what it is; hasMinor checks below that it was a
        // dot. The minor number is cut at four digits, so "1.23456" gives "1.2345".
        std::size_t minorEnd = majorEnd + 1;
        while (minorEnd < version.size() && isDecimalDigit(version[minorEnd]) &&
               minorEnd - majorEnd - 1 < 4) {
            ++minorEnd;
        }
        // A major run that is too long is refused, not cut: "12345.6" gives nothing. The
        // four-digit limits also keep both std::stoi calls within range.
        bool majorFits = majorEnd - at <= 4;
        bool hasMinor =
            majorEnd < version.size() && version[majorEnd] == '.' && minorEnd > majorEnd + 1;
        if (majorFits && hasMinor) {
            // Going through int drops leading zeros, so "02.01" becomes "2.1".
            int major = std::stoi(std::string(version.substr(at, majorEnd - at)));
            int minor =
                std::stoi(std::string(version.substr(majorEnd + 1, minorEnd - majorEnd - 1)));
            return std::to_string(major) + "." + std::to_string(minor);
        }
        // Resumes after the whole digit run, so its tail is not tried as a new number. The loop's
        // own increment then passes the character at majorEnd, which is not a digit.
        at = majorEnd;
    }
    return std::nullopt;
}

std::int64_t UsageReport::osMajor(std::string_view kernelRelease) {
    std::int64_t major = 0;
    std::size_t at = 0;
    // The bound on major ends the loop after a sixth significant digit, so the result is at most
    // 999999 and cannot overflow however long the digit run is.
    while (at < kernelRelease.size() && isDecimalDigit(kernelRelease[at]) && major < 100000) {
        major = major * 10 + (kernelRelease[at] - '0');
        ++at;
    }
    return major;
}

std::optional<UsageReport::Architecture> UsageReport::architecture(std::string_view machine) {
    if (machine == "x86_64" || machine == "amd64")
        return Architecture::x86_64;
    if (machine == "aarch64" || machine == "arm64")
        return Architecture::arm64;
    return std::nullopt;
}

} // namespace corvane

// Covers the same four fields as the defaulted operator==, so equal parameters hash alike.
std::size_t std::hash<corvane::UsageReport::Parameter>::operator()(
    const corvane::UsageReport::Parameter &parameter) const noexcept {
    return corvane::hashValues(parameter.key, parameter.value, parameter.displayKey,
                               parameter.displayValue);
}
