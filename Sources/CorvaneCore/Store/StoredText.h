#pragma once

#include "CorvaneCore/Database/DatabaseDate.h"
#include "CorvaneCore/Database/DatabaseValue.h"

#include "model/Date.h"
#include "model/MachineID.h"

#include <optional>
#include <string>

// How the store's columns of text read back, for the store's own files.
namespace corvane::core::storedText {

// A stored text, or nothing for NULL.
inline std::optional<std::string> textOf(const DatabaseValue &value) {
    if (isNull(value))
        return std::nullopt;
    return DatabaseValueConvertible<std::string>::fromValue(value);
}

// A stored date that is missing or does not read as a date gives nothing.
inline std::optional<Date> dateOf(const DatabaseValue &value) {
    if (auto text = textOf(value))
        return databaseDate::parse(*text);
    return std::nullopt;
}

// This computer is stored as the empty text.
inline std::string machineText(const std::optional<MachineID> &machine) {
    return machine ? machine->rawValue() : std::string();
}

} // namespace corvane::core::storedText
