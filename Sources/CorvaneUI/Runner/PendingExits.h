#pragma once

#include "model/Execution.h"
#include "model/ExecutionID.h"

#include <cstddef>
#include <optional>
#include <unordered_map>

namespace corvane::ui {

// Ends of executions that arrived before their run was recorded; the record claims them. Only
// the latest launches are kept, so ends that are never claimed cannot pile up.
class PendingExits {
public:
    static constexpr std::size_t capacity = 32;

    void note(const Execution &execution);
    std::optional<Execution> claim(const ExecutionID &execution);

    const std::unordered_map<ExecutionID, Execution> &exits() const { return exits_; }
    bool operator==(const PendingExits &) const = default;

private:
    std::unordered_map<ExecutionID, Execution> exits_;
};

} // namespace corvane::ui
