/*
 * Converts a list of dragged files to a JSON payload and back, with `decode` checking the shape of
 * everything it reads.
 */
#include "CorvaneUI/Terminal/MachineFileDrag.h"

#include <nlohmann/json.hpp>

namespace corvane::ui {

// An empty list still encodes, but `decode` refuses the result. The strings must be valid UTF-8,
// or `dump` throws.
std::string MachineFileDrag::encode(const std::vector<File> &files) {
    nlohmann::json list = nlohmann::json::array();
    for (const File &file : files)
        list.push_back({{"machine", file.machine}, {"path", file.path}});
    return nlohmann::json{{"files", list}}.dump();
}

std::optional<std::vector<MachineFileDrag::File>>
MachineFileDrag::decode(std::string_view payload) {
    // With exceptions off, bad JSON yields a discarded value, which fails the object test below.
    const nlohmann::json value = nlohmann::json::parse(payload, nullptr, false);
    if (!value.is_object() || !value.contains("files") || !value["files"].is_array())
        return std::nullopt;
    std::vector<File> files;
    for (const auto &entry : value["files"]) {
        // One malformed entry rejects the whole payload, so a drop is not carried out in part.
        if (!entry.is_object() || !entry.contains("machine") || !entry.contains("path") ||
            !entry["machine"].is_string() || !entry["path"].is_string())
            return std::nullopt;
        files.push_back({entry["machine"].get<std::string>(), entry["path"].get<std::string>()});
    }
    if (files.empty())
        return std::nullopt;
    return files;
}

} // namespace corvane::ui
