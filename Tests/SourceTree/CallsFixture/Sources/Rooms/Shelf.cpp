/*
 * Calls each Jar member through a different library holder or deduced type, such as a vector,
 * optional, weak pointer, map, iterator or awaited task, so the receiver's type must be worked out
 * from what the library gives.
 */
#include "Rooms/Shelf.h"

#include <algorithm>

namespace corvane {

Jar::Jar() {}
void Jar::open() const {}
void Jar::fill() const {}
void Jar::seal() const {}
void Jar::label() const {}
void Jar::rinse() const {}
void Jar::stack() const {}
void Jar::tip() const {}
void Jar::shake() const {}
void Jar::weigh() const {}

std::string Jar::name() const {
    return "jar";
}

std::size_t Summary::size() const {
    return 0;
}

std::string Summary::describe() const {
    return {};
}

std::string Caption::describe() const {
    return {};
}

Shelf::Shelf() {}

void Shelf::stock() {
    for (const auto &jar : jars_)
        jar.open();
    jars_[0].fill();
    std::optional<Jar> spare;
    spare->seal();
    auto owned = std::make_shared<Jar>();
    std::weak_ptr<Jar> watched = owned;
    if (const auto held = watched.lock())
        held->label();
    byName_.at("tea").rinse();
    const auto found = std::find_if(jars_.begin(), jars_.end(), [](const Jar &) { return true; });
    found->stack();
    const auto either = jars_.empty() ? Jar() : jars_.front();
    either.tip();
    pick().shake();
    std::vector<Summary> summaries;
    // This is the vector's own size(), not Summary::size().
    summaries.size();
    auto unknown = outside::lookUp();
    // The type comes from outside::lookUp(), and both Summary and Caption have a describe().
    unknown.describe();
}

QCoro::Task<Jar> Shelf::fetch() {
    co_return Jar();
}

QCoro::Task<> Shelf::restock() {
    // Awaiting unwraps the Task<Jar>, so weigh() is called on a Jar.
    const auto jar = co_await fetch();
    jar.weigh();
}

} // namespace corvane
