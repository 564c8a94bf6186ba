/*
 * Recognises the names of staging files and turns their records into JSON and back, with the same
 * two keys in both directions.
 */
#include "CorvaneCore/Remote/Scripts/RemoteStagingFile.h"
#include "model/Json.h"

namespace corvane::core {

bool RemoteStagingFile::isStagingName(std::string_view name) {
    constexpr std::string_view prefix = ".corvane-save-";
    constexpr std::string_view suffix = ".part";
    // The length is checked first, 14 + 32 + 5 = 51 characters, so the substr calls below stay in
    // range and the prefix and suffix cannot overlap.
    if (name.size() != prefix.size() + 32 + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.substr(name.size() - suffix.size()) != suffix)
        return false;
    for (char c : name.substr(prefix.size(), 32))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

Json RemoteStagingFile::toJson() const {
    Json object = Json::object();
    object["path"] = path;
    object["target"] = target;
    return object;
}

RemoteStagingFile RemoteStagingFile::fromJson(const Json &value) {
    json::requireObject(value);
    return {json::requireString(value, "path"), json::requireString(value, "target")};
}

} // namespace corvane::core
