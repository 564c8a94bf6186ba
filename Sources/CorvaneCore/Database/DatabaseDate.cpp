/*
 * Converts points in time to fixed-width UTC text and back. The reader makes one pass from left to
 * right: its two helpers share a position by reference and move it only when they succeed, so a
 * failed step consumes nothing. The time, its seconds and their fraction are optional, and a part
 * left out counts as zero. Text left over at the end fails the whole parse, so no date is made
 * from a mere prefix.
 */
#include "CorvaneCore/Database/DatabaseDate.h"

#include <fmt/format.h>

#include <cstdint>

namespace corvane::core::databaseDate {

namespace {

using namespace std::chrono;

// Reads exactly `count` decimal digits at `position`, moving past them.
std::optional<int> digits(std::string_view text, std::size_t &position, std::size_t count) {
    if (position + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[position + i];
        // A sign or a space fails here as well, so "-5" is no two-digit number.
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    position += count;
    return value;
}

bool expect(std::string_view text, std::size_t &position, char c) {
    if (position >= text.size() || text[position] != c)
        return false;
    ++position;
    return true;
}

} // namespace

std::string text(Date date) {
    // Floor, not a cast, which rounds toward zero: half a millisecond before 1970 gives
    // 23:59:59.999 of the day before, and the time of day below is never negative.
    auto milliseconds = floor<std::chrono::milliseconds>(date);
    auto day = floor<days>(milliseconds);
    year_month_day ymd{day};
    hh_mm_ss<std::chrono::milliseconds> time{milliseconds - day};
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", int(ymd.year()),
                       unsigned(ymd.month()), unsigned(ymd.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count(), time.subseconds().count());
}

std::optional<Date> parse(std::string_view text) {
    std::size_t position = 0;
    auto y = digits(text, position, 4);
    if (!y || !expect(text, position, '-'))
        return std::nullopt;
    auto m = digits(text, position, 2);
    if (!m || !expect(text, position, '-'))
        return std::nullopt;
    auto d = digits(text, position, 2);
    if (!d)
        return std::nullopt;
    year_month_day ymd{year{*y}, month{unsigned(*m)}, day{unsigned(*d)}};
    // Digits alone let 2023-02-30 through; unchecked, sys_days would carry it into 2 March.
    if (!ymd.ok())
        return std::nullopt;

    int hour = 0, minute = 0, second = 0;
    std::int64_t nanoseconds = 0;
    if (position < text.size() && (text[position] == ' ' || text[position] == 'T')) {
        ++position;
        auto h = digits(text, position, 2);
        if (!h || !expect(text, position, ':'))
            return std::nullopt;
        auto mi = digits(text, position, 2);
        if (!mi)
            return std::nullopt;
        hour = *h;
        minute = *mi;
        if (position < text.size() && text[position] == ':') {
            ++position;
            auto s = digits(text, position, 2);
            if (!s)
                return std::nullopt;
            second = *s;
            if (position < text.size() && text[position] == '.') {
                ++position;
                std::size_t start = position;
                // The first digit is worth 100 ms: ".25" adds 200,000,000, then 50,000,000. After
                // nine digits the scale is 0, so further ones are consumed without effect.
                std::int64_t scale = 100'000'000;
                while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
                    nanoseconds += (text[position] - '0') * scale;
                    scale /= 10;
                    ++position;
                }
                if (position == start)
                    return std::nullopt;
            }
        }
        // 24:00 and a leap second's :60 are refused, not carried over.
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
    }
    if (position < text.size() && text[position] == 'Z')
        ++position;
    if (position != text.size())
        return std::nullopt;

    auto time = sys_days{ymd} + hours{hour} + minutes{minute} + seconds{second} +
                std::chrono::nanoseconds{nanoseconds};
    return time_point_cast<Date::duration>(time);
}

} // namespace corvane::core::databaseDate
