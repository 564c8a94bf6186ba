/*
 * Gives tests a remote end that fails in two ways: by exception from a run, by null from an open.
 */
#pragma once

#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Scripts/RemoteScript.h"
#include "Support/LocalShellRunner.h"
#include "TestText.h"

#include <memory>
#include <stdexcept>

namespace corvane::core::testing {

using corvane::testing::bytesOf;

// A machine that never answers.
class SilentMachine final : public RemoteRunning {
public:
    RemoteRunResult run(const RemoteScript &, std::chrono::nanoseconds, std::int64_t,
                        std::stop_token = {}) override {
        // Thrown at once, whatever the timeout or stop token.
        throw std::runtime_error("the channel closed");
    }
    // Fails without throwing, so a caller must check the pointer before using it.
    std::unique_ptr<RemoteChannel> open(const RemoteScript &) override { return nullptr; }
};

} // namespace corvane::core::testing
