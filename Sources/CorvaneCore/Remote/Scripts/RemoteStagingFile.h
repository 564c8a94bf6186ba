#pragma once

#include "model/JsonFwd.h"

#include <string>
#include <string_view>

namespace corvane::core {

// A staging file or folder that a remote save or copy makes beside its target on a machine.
struct RemoteStagingFile {
    std::string path;
    std::string target;

    // ".corvane-save-", 32 characters 0-9 or a-f, ".part".
    static bool isStagingName(std::string_view name);

    Json toJson() const;
    // Both keys are required; throws DecodingError.
    static RemoteStagingFile fromJson(const Json &value);

    bool operator==(const RemoteStagingFile &) const = default;
};

} // namespace corvane::core
