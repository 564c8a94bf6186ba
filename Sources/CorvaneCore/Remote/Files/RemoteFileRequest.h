#pragma once

#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Scripts/RemoteScript.h"
#include "CorvaneCore/Remote/Scripts/RemoteStagingFile.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace corvane::core {

// One file script to run on a machine and the reader of its answer.
template <typename T> struct RemoteFileRequest {
    RemoteScript script;
    std::chrono::nanoseconds timeout;
    std::int64_t outputLimit = 0;
    // The staging file the script makes, which the caller notes before it runs.
    std::optional<RemoteStagingFile> stagingFile;
    // Throws ProjectFileError.
    std::function<T(const RemoteRunResult &)> reader;

    T answer(const RemoteRunResult &result) const { return reader(result); }
};

} // namespace corvane::core
