/*
 * Turns a stored SQLite value into the C++ type a caller asks for, without reading numbers out of
 * text or writing them as text. Each conversion tests which alternative the variant holds and
 * gives an empty optional for a kind it does not take, NULL included. `convertDatabaseValue` in
 * the header turns that empty result into the exception thrown by the last function here. The
 * integral conversions share one helper that decides what counts as a whole number.
 */
#include "CorvaneCore/Database/DatabaseValue.h"

#include "CorvaneCore/Database/DatabaseDate.h"
#include "CorvaneCore/Database/DatabaseError.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace corvane::core {

namespace {

std::optional<std::int64_t> wholeNumber(const DatabaseValue &value) {
    if (auto integer = std::get_if<std::int64_t>(&value))
        return *integer;
    // The range test must come before the cast, since casting a double that does not fit is
    // undefined behaviour. 3.0 gives 3; 3.5, NaN and the infinities give nothing.
    if (auto real = std::get_if<double>(&value)) {
        // 2^63 is exactly representable; anything at or above it does not fit.
        if (std::isfinite(*real) && std::trunc(*real) == *real && *real >= -0x1p63 &&
            *real < 0x1p63)
            return static_cast<std::int64_t>(*real);
    }
    return std::nullopt;
}

std::string_view kindName(const DatabaseValue &value) {
    // The cases follow the order of the alternatives in `DatabaseValue`; reordering those would
    // mislabel values without a compile error.
    switch (value.index()) {
    case 0:
        return "NULL";
    case 1:
        return "an integer";
    case 2:
        return "a real";
    case 3:
        return "a text";
    default:
        return "a blob";
    }
}

} // namespace

std::optional<std::int64_t>
DatabaseValueConvertible<std::int64_t>::fromValue(const DatabaseValue &value) {
    return wholeNumber(value);
}

std::optional<int> DatabaseValueConvertible<int>::fromValue(const DatabaseValue &value) {
    auto number = wholeNumber(value);
    // Compared at 64 bits before narrowing, so 2147483648 gives nothing instead of wrapping.
    if (!number || *number < std::numeric_limits<int>::min() ||
        *number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*number);
}

std::optional<bool> DatabaseValueConvertible<bool>::fromValue(const DatabaseValue &value) {
    auto number = wholeNumber(value);
    if (!number)
        return std::nullopt;
    return *number != 0;
}

std::optional<double> DatabaseValueConvertible<double>::fromValue(const DatabaseValue &value) {
    // Beyond 2^53 an integer may be rounded: 9007199254740993 becomes 9007199254740992.
    if (auto integer = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*integer);
    if (auto real = std::get_if<double>(&value))
        return *real;
    return std::nullopt;
}

std::optional<std::string>
DatabaseValueConvertible<std::string>::fromValue(const DatabaseValue &value) {
    if (auto text = std::get_if<std::string>(&value))
        return *text;
    // The bytes are copied without a UTF-8 check, zero bytes included.
    if (auto blob = std::get_if<Bytes>(&value))
        return std::string(blob->begin(), blob->end());
    return std::nullopt;
}

std::optional<Bytes> DatabaseValueConvertible<Bytes>::fromValue(const DatabaseValue &value) {
    if (auto blob = std::get_if<Bytes>(&value))
        return *blob;
    if (auto text = std::get_if<std::string>(&value))
        return Bytes(text->begin(), text->end());
    return std::nullopt;
}

std::optional<Date> DatabaseValueConvertible<Date>::fromValue(const DatabaseValue &value) {
    if (auto text = std::get_if<std::string>(&value))
        return databaseDate::parse(*text);
    return std::nullopt;
}

void throwDatabaseValueMismatch(const DatabaseValue &value, int column, std::string_view name) {
    // Column 2 named "title" reads as "column 2 (title)", and without a name as "column 2".
    std::string what = name.empty() ? fmt::format("column {}", column)
                                    : fmt::format("column {} ({})", column, name);
    throw DatabaseError(
        SQLITE_MISMATCH,
        fmt::format("{} holds {}, which is not the value asked for", what, kindName(value)));
}

} // namespace corvane::core
