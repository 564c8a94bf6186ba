#pragma once

#include "CorvaneCore/System/UniqueFd.h"
#include "model/Bytes.h"

#include <cstdint>
#include <string>

namespace corvane::core {

// One local file opened for streaming its bytes out in chunks; never follows a link.
class CopySource {
public:
    // Throws ProjectFileError::denied with the system's text.
    explicit CopySource(const std::string &path);

    // Up to `maxCount` bytes, fewer only at the end of the file; nothing after it.
    Bytes read(std::int64_t maxCount);

private:
    UniqueFd fd_;
};

} // namespace corvane::core
