#pragma once

#include "model/Stream.h"

#include <optional>
#include <variant>

namespace corvane::core {

// This computer's network path changing in a way that matters to the machine connections.
namespace NetworkChanges {

// What one look at the network found: usable (some interface other than loopback is up and
// has an address) or not.
enum class PathStatus { satisfied, unsatisfied };

// Decides which path reports become events: the first report only describes the network as
// it is and is silent; after it, every usable report yields (a move from one network to
// another), and an unusable one yields only when it is a change.
class PathFilter {
public:
    bool shouldYield(PathStatus status);

private:
    bool isFirst_ = true;
    std::optional<PathStatus> last_;
};

// Reads the current status from the interfaces.
PathStatus currentStatus();

// One empty event per change, read from an rtnetlink socket (links, addresses and routes),
// changes that come together counted once. Each call watches on its own; dropping the stream
// ends the watch.
Stream<std::monostate> stream();

} // namespace NetworkChanges

} // namespace corvane::core
