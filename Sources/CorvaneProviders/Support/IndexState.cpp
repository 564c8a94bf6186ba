#include "CorvaneProviders/Support/IndexState.h"

#include "model/CorvaneError.h"
#include "model/Json.h"

namespace corvane::providers {

Json BackfillFrontier::toJson() const {
    return Json{{"modifiedAt", date::toJson(modifiedAt)}, {"path", path}};
}

BackfillFrontier BackfillFrontier::fromJson(const Json &value) {
    json::requireObject(value);
    return BackfillFrontier{date::fromJson(json::require(value, "modifiedAt")),
                            json::requireString(value, "path")};
}

namespace indexState {

std::optional<Bytes> encoded(const Json &state) {
    try {
        const std::string text = json::dump(state);
        return Bytes(text.begin(), text.end());
    } catch (const EncodingError &) {
        return std::nullopt;
    }
}

} // namespace indexState

} // namespace corvane::providers
