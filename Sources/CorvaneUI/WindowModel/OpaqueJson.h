#pragma once

#include "model/JsonFwd.h"

#include <memory>

namespace corvane::ui {

// A JSON value that is kept whole and never looked into: held with its object keys sorted, so
// that two values of equal content compare equal whatever order their keys came in, and read
// back in that sorted order. Behind a pointer, so that holders' headers need only the JSON
// library's declarations; the value never changes once made, so copies share it.
class OpaqueJson {
public:
    explicit OpaqueJson(const Json &value);

    // The value, with the keys of every object in sorted order.
    Json json() const;

    bool operator==(const OpaqueJson &other) const;

private:
    std::shared_ptr<const nlohmann::json> value_;
};

} // namespace corvane::ui
