#pragma once

#include "model/JsonFwd.h"
#include "model/Uuid.h"

#include <string>

namespace corvane {

// The identity of one process the application runs or adopts.
struct ExecutionID {
    Uuid rawValue = Uuid::random();

    ExecutionID() = default;
    explicit ExecutionID(Uuid uuid) : rawValue(uuid) {}

    // The lower-case UUID text.
    std::string description() const { return rawValue.lowercaseText(); }

    bool operator==(const ExecutionID &) const = default;

    // {"rawValue":"<UPPER-CASE UUID>"}; read back in either case.
    Json toJson() const;
    static ExecutionID fromJson(const Json &value);
};

} // namespace corvane

template <> struct std::hash<corvane::ExecutionID> {
    std::size_t operator()(const corvane::ExecutionID &id) const noexcept {
        return std::hash<corvane::Uuid>{}(id.rawValue);
    }
};
