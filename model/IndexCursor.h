#pragma once

#include "model/Bytes.h"
#include "model/Date.h"
#include "model/JsonFwd.h"

#include <optional>

namespace corvane {

// Where one provider instance's discovery left off. The store keeps it per instance and hands
// it back at the next discovery; only the provider reads its state.
struct IndexCursor {
    Date lastSeenAt;
    std::optional<Bytes> providerState;

    bool operator==(const IndexCursor &) const = default;

    Json toJson() const;
    static IndexCursor fromJson(const Json &value);
};

} // namespace corvane

template <> struct std::hash<corvane::IndexCursor> {
    std::size_t operator()(const corvane::IndexCursor &cursor) const noexcept;
};
