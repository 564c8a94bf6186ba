#pragma once

#include <QCoro/QCoroTask>
#include <fmt/format.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// Reached only through what the library holds or gives: each member one way the check reads.
class Jar {
public:
    Jar();
    void open() const;
    void fill() const;
    void seal() const;
    void label() const;
    void rinse() const;
    void stack() const;
    void tip() const;
    void shake() const;
    void weigh() const;
    // Called by the formatter the library calls.
    std::string name() const;
};

// A library container's own member shares the name of one of the tree's.
class Summary {
public:
    std::size_t size() const;
    std::string describe() const;
};

// An object whose type the reader cannot tell calls a name two classes share.
class Caption {
public:
    std::string describe() const;
};

class Shelf {
public:
    Shelf();
    void stock();
    QCoro::Task<Jar> fetch();
    QCoro::Task<> restock();
    auto pick() { return Jar(); }

private:
    std::vector<Jar> jars_;
    std::map<std::string, Jar> byName_;
};

} // namespace corvane

template <> struct fmt::formatter<corvane::Jar> : fmt::formatter<std::string> {
    auto format(const corvane::Jar &jar, fmt::format_context &context) const {
        return fmt::formatter<std::string>::format(jar.name(), context);
    }
};
