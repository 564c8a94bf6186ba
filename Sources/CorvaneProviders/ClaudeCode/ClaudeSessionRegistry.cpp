/*
 * Reads a directory of JSON entries about running sessions and then narrows the result to sessions
 * whose process can be matched to its entry. The read method decodes every ".json" entry, sorts
 * the records by process id and states in the coverage how many entries it could not use. Either
 * form of live takes such a survey and compares recorded process starts with measured ones,
 * because an operating system gives the same process id out again after a process ends. A recorded
 * start is either a calendar time or a tick count, and that choice, made while decoding, decides
 * which comparison is used later.
 */
#include "CorvaneProviders/ClaudeCode/ClaudeSessionRegistry.h"

#include "CorvaneProviders/ClaudeCode/ClaudeObjectFields.h"
#include "CorvaneProviders/ClaudeCode/ClaudeRecords.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <new>
#include <stdexcept>
#include <vector>

namespace corvane::providers {

namespace {

using namespace claudeobject;

// The unsigned case comes first because the library's is_number_integer is also true for unsigned
// values; a number above INT64_MAX would otherwise come out negative. A float passes when it is
// whole: 12.0 gives 12, 12.5 gives nothing.
std::optional<std::int64_t> integral(const Object &value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= INT64_MAX
                   ? std::optional<std::int64_t>(value.get<std::int64_t>())
                   : std::nullopt;
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        double number = value.get<double>();
        // The upper bound is 2^63 itself and excluded, as INT64_MAX has no exact double.
        // Converting a double outside the range would be undefined, and NaN fails both
        // comparisons.
        if (number >= -9223372036854775808.0 && number < 9223372036854775808.0 &&
            std::trunc(number) == number)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// A text, or a non-negative integer as its decimal text; anything else reads as absent.
std::optional<std::string> processStartText(const Object &object) {
    // A number is turned into text so that ProcessStart::fromText can treat both spellings alike:
    // 4711 and "4711" both end up as 4711 ticks.
    const Object *value = present(object, "procStart");
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return value->get<std::string>();
    if (value->is_number_unsigned())
        return std::to_string(value->get<std::uint64_t>());
    if (value->is_number_integer()) {
        auto number = value->get<std::int64_t>();
        return number >= 0 ? std::optional<std::string>(std::to_string(number)) : std::nullopt;
    }
    if (value->is_number_float()) {
        double number = value->get<double>();
        // The excluded bound is 2^64, the first double beyond the unsigned 64-bit range, so the
        // cast below stays defined.
        if (number >= 0 && number < 18446744073709551616.0 && std::trunc(number) == number)
            return std::to_string(static_cast<std::uint64_t>(number));
    }
    return std::nullopt;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trimmedSpacesAndTabs(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<Date> fromMilliseconds(const std::optional<double> &milliseconds) {
    if (!milliseconds)
        return std::nullopt;
    // The division is done in floating point, so 1500 becomes 1.5 seconds and the fraction is
    // kept.
    return date::fromSecondsSince1970(*milliseconds / 1000);
}

// Compares ASCII letters without regard to case or locale and returns the position, or -1. The
// count has to be the number of filled names: the weekdays fill 7 of the 12 places, and reading
// letters from the empty views behind them would run out of bounds.
int indexOfName(std::string_view name, const std::array<std::string_view, 12> &names,
                std::size_t count) {
    if (name.size() != 3)
        return -1;
    for (std::size_t i = 0; i < count; ++i) {
        bool same = true;
        for (std::size_t k = 0; k < 3; ++k) {
            char a = name[k], b = names[i][k];
            if (a >= 'A' && a <= 'Z')
                a = static_cast<char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z')
                b = static_cast<char>(b - 'A' + 'a');
            same = same && a == b;
        }
        if (same)
            return static_cast<int>(i);
    }
    return -1;
}

// Takes digits only, so a sign or a space fails. The maximum also guards the int against overflow;
// the callers here ask for at most 4 digits.
std::optional<int> digits(std::string_view text, std::size_t minimum, std::size_t maximum) {
    if (text.size() < minimum || text.size() > maximum)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Reads "EEE MMM d HH:mm:ss yyyy" with a day of one or two digits, or a two-digit day
// ("EEE MMM dd HH:mm:ss yyyy"); the day of a spaced form may stand after two spaces.
std::optional<Date> parseCalendarStart(std::string_view text, bool zeroPaddedDay) {
    static constexpr std::array<std::string_view, 12> weekdays{"Sun", "Mon", "Tue", "Wed",
                                                               "Thu", "Fri", "Sat"};
    static constexpr std::array<std::string_view, 12> months{
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::vector<std::string_view> pieces;
    // Runs of spaces count as one separator, which lets a one-digit day stand after two spaces and
    // still give five pieces.
    while (!text.empty()) {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        if (text.empty())
            break;
        auto end = text.find(' ');
        pieces.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    }
    if (pieces.size() != 5)
        return std::nullopt;
    if (indexOfName(pieces[0], weekdays, 7) < 0)
        return std::nullopt;
    // A name that is not found gives -1 and so month 0, which the range check below turns away.
    int month = indexOfName(pieces[1], months, 12) + 1;
    auto day = digits(pieces[2], zeroPaddedDay ? 2 : 1, 2);
    auto year = digits(pieces[4], 1, 4);
    std::string_view time = pieces[3];
    // The length is tested before the two colons, so the indexing never reaches past a shorter
    // piece.
    if (month < 1 || !day || !year || time.size() != 8 || time[2] != ':' || time[5] != ':')
        return std::nullopt;
    auto hour = digits(time.substr(0, 2), 2, 2);
    auto minute = digits(time.substr(3, 2), 2, 2);
    auto second = digits(time.substr(6, 2), 2, 2);
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    std::chrono::year_month_day calendar{std::chrono::year(*year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
    // Refuses days the month does not have, such as day 0 or 30 February.
    if (!calendar.ok())
        return std::nullopt;
    // sys_days is midnight in UTC, so the text is taken as UTC: "Thu Jan 1 00:01:05 1970" gives 65
    // seconds after the epoch.
    return Date(std::chrono::sys_days(calendar)) + std::chrono::hours(*hour) +
           std::chrono::minutes(*minute) + std::chrono::seconds(*second);
}

// The smaller time is taken from the larger, so the order of the arguments does not matter, and
// exactly two seconds still match. Some tolerance is needed because a calendar text holds whole
// seconds only.
bool withinTwoSeconds(Date a, Date b) {
    auto difference = a > b ? a - b : b - a;
    return difference <= std::chrono::seconds(2);
}

} // namespace

// Fills at most one of the two fields: digits alone are ticks, anything else is tried as a
// calendar time. Both stay absent when the text is neither, or when the ticks do not fit 64 bits.
ClaudeSessionRegistry::ProcessStart
ClaudeSessionRegistry::ProcessStart::fromText(std::string_view text) {
    std::string_view trimmed = trimmedSpacesAndTabs(text);
    // all_of is true for an empty range, so without the first test an empty text would become 0
    // ticks.
    bool allDigits = !trimmed.empty() && std::all_of(trimmed.begin(), trimmed.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    if (!allDigits)
        return {processStart(trimmed), std::nullopt};
    std::uint64_t ticks = 0;
    for (char c : trimmed) {
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Checks before multiplying, since unsigned arithmetic would wrap silently. After
        // 1844674407370955161 a digit 5 still fits and gives UINT64_MAX, while for a digit 6 the
        // limit falls to 1844674407370955160 and the text is refused.
        if (ticks > (UINT64_MAX - digit) / 10)
            return {};
        ticks = ticks * 10 + digit;
    }
    return {std::nullopt, ticks};
}

std::optional<Date> ClaudeSessionRegistry::processStart(std::string_view text) {
    std::string_view trimmed = trimmedSpacesAndTabs(text);
    if (trimmed.empty())
        return std::nullopt;
    if (auto spaced = parseCalendarStart(trimmed, false))
        return spaced;
    return parseCalendarStart(trimmed, true);
}

std::optional<LiveSessionRecord> ClaudeSessionRegistry::decode(const Bytes &bytes) {
    // With exceptions switched off, malformed JSON gives a discarded value, which is not an object
    // and so leaves at the next check.
    Object root = Object::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!root.is_object())
        return std::nullopt;
    try {
        const Object *pidValue = present(root, "pid");
        if (!pidValue)
            return std::nullopt;
        auto pid = integral(*pidValue);
        // The record keeps the process id in 32 bits, so a larger number is refused here and not
        // cut down to some other process's id.
        if (!pid || *pid < INT32_MIN || *pid > INT32_MAX)
            return std::nullopt;

        auto startText = processStartText(root);
        // A missing or unreadable start does not cost the entry its record, but neither form of
        // live will keep that record.
        ProcessStart start = startText ? ProcessStart::fromText(*startText) : ProcessStart{};
        auto startedAt = number(root, "startedAt");
        auto sessionId = text(root, "sessionId");
        auto cwd = text(root, "cwd");
        auto name = text(root, "name");
        auto nameSource = text(root, "nameSource");
        auto bridge = text(root, "bridgeSessionId");
        auto status = text(root, "status");
        auto waitingFor = text(root, "waitingFor");
        auto updatedAt = number(root, "updatedAt");
        auto tmux = text(root, "tmux");
        auto version = text(root, "version");
        auto pidDomain = text(root, "pidDomain");

        std::optional<LiveSessionRecord::Status> knownStatus;
        std::optional<std::string> unrecognized;
        if (status) {
            // A status this code does not know is carried along as text, so it can be told apart
            // from an entry without a status. An empty one counts as none.
            knownStatus = fromRawValue<LiveSessionRecord::Status>(*status);
            if (!knownStatus && !status->empty())
                unrecognized = status;
        }
        if (tmux && tmux->empty())
            tmux.reset();
        // An absent domain is what live counts as uncheckable; an empty text would instead be
        // compared as if it were a domain.
        if (pidDomain && pidDomain->empty())
            pidDomain.reset();
        std::optional<std::filesystem::path> workingDirectory;
        if (cwd)
            workingDirectory = std::filesystem::path(*cwd);

        // An absent name source equals neither "user" nor "hook", so both flags are then false.
        // The bridge identifier is stored without its prefix: "session_abc" becomes "abc".
        return LiveSessionRecord(
            static_cast<std::int32_t>(*pid), start.date, fromMilliseconds(startedAt),
            sessionId ? std::optional<ProviderSessionID>(ProviderSessionID(*sessionId))
                      : std::nullopt,
            workingDirectory, name, nameSource == "user", nameSource == "hook",
            ClaudeBridgeSession::normalize(bridge), knownStatus, unrecognized, waitingFor,
            fromMilliseconds(updatedAt), tmux, version, std::nullopt, start.ticks, pidDomain);
    } catch (const WrongShape &) {
        // A field of the wrong shape costs the whole entry, not just that field, and read then
        // counts the entry as unreadable.
        return std::nullopt;
    }
}

LiveSessionSurvey ClaudeSessionRegistry::read() const {
    std::vector<std::filesystem::path> entries;
    try {
        entries = fileSystem->contentsOfDirectory(directory);
    } catch (const std::bad_alloc &) {
        // Memory running out is no fact about the register.
        throw;
    } catch (const std::exception &) {
        // The port's own errors: the register could not be read.
        return LiveSessionSurvey::unavailable(std::string(unreadableReason));
    }
    std::int64_t total = 0;
    std::int64_t unreadable = 0;
    std::vector<LiveSessionRecord> records;
    for (const auto &entry : entries) {
        // Case-sensitive: only "json" names an entry.
        if (entry.extension() != ".json")
            continue;
        ++total;
        // Stays empty both when the file cannot be read and when its content does not decode, so
        // the two cases are counted in one place below.
        std::optional<LiveSessionRecord> record;
        try {
            record = decode(fileSystem->read(entry));
        } catch (const std::bad_alloc &) {
            // bad_alloc derives from std::exception, so its handler has to stand before the
            // general one, which would otherwise count a lack of memory as an unreadable entry.
            throw;
        } catch (const std::exception &) {
            // An entry the port could not read counts as unreadable.
        }
        if (record)
            records.push_back(std::move(*record));
        else
            ++unreadable;
    }
    // The stable sort leaves entries with the same process id in the order of the directory
    // listing.
    std::stable_sort(records.begin(), records.end(),
                     [](const auto &a, const auto &b) { return a.pid < b.pid; });
    LiveSessionSurvey survey;
    survey.records = std::move(records);
    // Two failures among five ".json" entries give partial(2, 5). A directory without such entries
    // is complete with no records, unlike one that could not be listed.
    survey.coverage = unreadable == 0 ? LiveSessionSurvey::Coverage::complete()
                                      : LiveSessionSurvey::Coverage::partial(unreadable, total);
    return survey;
}

LiveSessionSurvey ClaudeSessionRegistry::live(const LiveSessionSurvey &survey,
                                              const std::map<std::int32_t, Date> &startTimes) {
    LiveSessionSurvey result;
    result.coverage = survey.coverage;
    for (const auto &record : survey.records) {
        auto measured = startTimes.find(record.pid);
        // Without both a measured and a recorded time nothing ties the record to the running
        // process, so it is left out. A record that holds only ticks falls under this too.
        if (measured == startTimes.end() || !record.processStartedAt)
            continue;
        if (withinTwoSeconds(measured->second, *record.processStartedAt))
            result.records.push_back(record);
    }
    return result;
}

// Process ids and ticks are compared only within the expected domain. Within it, ticks decide when
// the record has them and the start time otherwise; a record that fails its comparison is dropped
// without changing the coverage. Records whose domain leaves the question open are counted and
// lower the coverage.
LiveSessionSurvey ClaudeSessionRegistry::live(const LiveSessionSurvey &survey,
                                              const std::string &expected,
                                              ProcessInspecting &inspector) {
    LiveSessionSurvey result;
    std::int64_t uncheckable = 0;
    auto expectedMachine = machine(expected);
    for (const auto &record : survey.records) {
        if (!record.pidDomain) {
            ++uncheckable;
            continue;
        }
        if (*record.pidDomain != expected) {
            auto recordMachine = machine(*record.pidDomain);
            // Both computers must be known and differ. With "linux:a:1" expected, "linux:b:1" is
            // elsewhere and dropped without being counted, while "linux:a:2" is on the same
            // computer and counts as uncheckable.
            bool anotherComputer =
                recordMachine && expectedMachine && *recordMachine != *expectedMachine;
            if (!anotherComputer)
                ++uncheckable;
            continue;
        }
        if (record.processStartTicks) {
            auto ticks = inspector.startTicks(record.pid);
            // Ticks must match exactly, and a mismatch does not fall back to the start time.
            if (ticks && *ticks == *record.processStartTicks) {
                LiveSessionRecord kept = record;
                // A record with ticks was decoded without a calendar time, so the copy takes the
                // time the inspector measures.
                kept.processStartedAt = inspector.startTime(record.pid);
                result.records.push_back(std::move(kept));
            }
        } else if (record.processStartedAt) {
            auto started = inspector.startTime(record.pid);
            if (started && withinTwoSeconds(*started, *record.processStartedAt))
                result.records.push_back(record);
        }
    }
    const auto &coverage = survey.coverage;
    switch (coverage.kind()) {
    case LiveSessionSurvey::Coverage::Kind::unavailable:
        result.coverage = coverage;
        break;
    case LiveSessionSurvey::Coverage::Kind::partial:
        // The total stays as it was, because the uncheckable records are already part of it:
        // partial(2, 5) with one more becomes partial(3, 5).
        result.coverage = LiveSessionSurvey::Coverage::partial(coverage.unreadable() + uncheckable,
                                                               coverage.total());
        break;
    case LiveSessionSurvey::Coverage::Kind::complete:
        // A complete survey has one record for each entry, so the number of records serves as the
        // total: one uncheckable among four gives partial(1, 4).
        result.coverage = uncheckable == 0
                              ? coverage
                              : LiveSessionSurvey::Coverage::partial(
                                    uncheckable, static_cast<std::int64_t>(survey.records.size()));
        break;
    }
    return result;
}

std::optional<std::string> ClaudeSessionRegistry::machine(std::string_view domain) {
    std::vector<std::string_view> pieces;
    std::string_view rest = domain;
    // At most two colons split the text, and any further ones stay in the third piece:
    // "linux:a:b:c" gives "linux", "a" and "b:c".
    for (int split = 0; split < 2; ++split) {
        auto colon = rest.find(':');
        if (colon == std::string_view::npos)
            break;
        pieces.push_back(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
    }
    // The remainder is added even when it is empty, so there is a first piece to look at for any
    // input.
    pieces.push_back(rest);
    // Whatever follows "darwin" is ignored, so two such domains count as the same computer. A
    // "linux" domain needs a non-empty second piece; "linux" and "linux::5" name no computer.
    if (pieces[0] == "darwin")
        return std::string("darwin");
    if (pieces[0] == "linux" && pieces.size() > 1 && !pieces[1].empty())
        return "linux:" + std::string(pieces[1]);
    return std::nullopt;
}

} // namespace corvane::providers
