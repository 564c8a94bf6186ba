/*
 * Converts between Json and a shared constant nlohmann::json; equality compares the contents, not
 * the pointers.
 */
#include "CorvaneUI/WindowModel/OpaqueJson.h"

#include "model/Json.h"

namespace corvane::ui {

OpaqueJson::OpaqueJson(const Json &value)
    : value_(std::make_shared<const nlohmann::json>(value)) {}

Json OpaqueJson::json() const {
    return Json(*value_);
}

bool OpaqueJson::operator==(const OpaqueJson &other) const {
    return *value_ == *other.value_;
}

} // namespace corvane::ui
