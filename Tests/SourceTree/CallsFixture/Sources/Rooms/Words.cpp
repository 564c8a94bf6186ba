/*
 * Uses names that members elsewhere share, as parameters, enumerators, fields, library types and
 * locals, without calling those members.
 */
#include "Rooms/Words.h"

namespace corvane {

Gauge::Gauge(int latency) : latency_(latency) {}

int Gauge::latency() const {
    return latency_;
}

Reason::Reason(Kind kind) : kind_(kind) {}

Reason Reason::launch() {
    return Reason(Kind::launch);
}

Reason Reason::requested() {
    return Reason(Kind::requested);
}

int Record::at() const {
    return 0;
}

std::string Folder::path() const {
    return {};
}

Lamp::Lamp() {}

bool Lamp::isLit() const {
    return true;
}

bool Lamp::hasFailed() const {
    return false;
}

void Lid::seal() {}
void Lid::shine() {}
void Cap::seal() {}

void Cap::polish() {
    // The local lambda hides the inherited Lid::shine(), so the call below runs the lambda.
    auto shine = [] {};
    shine();
}

int countStamps(const std::vector<Stamp> &stamps) {
    int total = 0;
    for (const auto &stamp : stamps)
        total += stamp.at;
    const std::filesystem::path root = std::filesystem::path("/") / "rooms";
    Gauge gauge(3);
    Reason::launch();
    Cap cap;
    // Cap::seal() hides Lid::seal(), which does not run.
    cap.seal();
    cap.polish();
    // With no stamps this gives 6, the length of "/rooms".
    return total + static_cast<int>(root.string().size());
}

} // namespace corvane
