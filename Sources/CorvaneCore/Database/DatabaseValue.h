#pragma once

#include "model/Bytes.h"
#include "model/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace corvane::core {

// One SQLite value as it was stored: NULL, an integer, a real, a text (UTF-8) or a blob.
using DatabaseValue = std::variant<std::nullptr_t, std::int64_t, double, std::string, Bytes>;

inline bool isNull(const DatabaseValue &value) {
    return std::holds_alternative<std::nullptr_t>(value);
}

// The conversion of a stored value into a C++ value, for the typed column reads of `Statement`
// and `Row`. `fromValue` gives nothing when the stored value is not of a kind the type takes;
// NULL is handled by the reader (it is only valid for std::optional).
//
// - std::int64_t, int, bool: an INTEGER (int must fit; bool is non-zero), or a REAL holding a
//   whole number in range.
// - double: an INTEGER or a REAL.
// - std::string: a TEXT, or a BLOB's bytes.
// - Bytes: a BLOB, or a TEXT's bytes.
// - Date: a TEXT in the stored date form (see DatabaseDate.h).
// - DatabaseValue: anything, as stored.
// - std::optional<T>: NULL gives an empty optional; anything else as T.
template <typename T> struct DatabaseValueConvertible;

template <> struct DatabaseValueConvertible<std::int64_t> {
    static std::optional<std::int64_t> fromValue(const DatabaseValue &value);
};
template <> struct DatabaseValueConvertible<int> {
    static std::optional<int> fromValue(const DatabaseValue &value);
};
template <> struct DatabaseValueConvertible<bool> {
    static std::optional<bool> fromValue(const DatabaseValue &value);
};
template <> struct DatabaseValueConvertible<double> {
    static std::optional<double> fromValue(const DatabaseValue &value);
};
template <> struct DatabaseValueConvertible<std::string> {
    static std::optional<std::string> fromValue(const DatabaseValue &value);
};
template <> struct DatabaseValueConvertible<Bytes> {
    static std::optional<Bytes> fromValue(const DatabaseValue &value);
};
template <> struct DatabaseValueConvertible<Date> {
    static std::optional<Date> fromValue(const DatabaseValue &value);
};
template <> struct DatabaseValueConvertible<DatabaseValue> {
    static std::optional<DatabaseValue> fromValue(const DatabaseValue &value) { return value; }
};
template <typename T> struct DatabaseValueConvertible<std::optional<T>> {
    static std::optional<std::optional<T>> fromValue(const DatabaseValue &value) {
        // Each made in place: a copied empty inner value would copy its unset payload.
        if (isNull(value))
            return std::optional<std::optional<T>>(std::in_place, std::nullopt);
        auto converted = DatabaseValueConvertible<T>::fromValue(value);
        if (!converted)
            return std::nullopt;
        return std::optional<std::optional<T>>(std::in_place, std::move(*converted));
    }
};

template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};

// Converts a value read from column `column` (named `name`), throwing a DatabaseError
// (SQLITE_MISMATCH) for NULL where T takes none and for a value of the wrong kind.
template <typename T>
T convertDatabaseValue(const DatabaseValue &value, int column, std::string_view name);

[[noreturn]] void throwDatabaseValueMismatch(const DatabaseValue &value, int column,
                                             std::string_view name);

template <typename T>
T convertDatabaseValue(const DatabaseValue &value, int column, std::string_view name) {
    if constexpr (!IsOptional<T>::value && !std::is_same_v<T, DatabaseValue>) {
        if (isNull(value))
            throwDatabaseValueMismatch(value, column, name);
    }
    auto converted = DatabaseValueConvertible<T>::fromValue(value);
    if (!converted)
        throwDatabaseValueMismatch(value, column, name);
    return std::move(*converted);
}

} // namespace corvane::core
