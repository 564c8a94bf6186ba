#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::ui::testing {

// What the process logs while one lives, as the standard-error sink writes it, so that a test
// can tell which texts a line gave away. Where the journal takes the lines instead there is
// nothing to read, and a run that shows private arguments (CORVANE_LOG_PRIVATE=1) gives every
// text away: `available()` is false then and such tests skip.
class LoggedLines {
public:
    LoggedLines() { ::testing::internal::CaptureStderr(); }
    ~LoggedLines() {
        if (!taken_)
            ::testing::internal::GetCapturedStderr();
    }
    LoggedLines(const LoggedLines &) = delete;
    LoggedLines &operator=(const LoggedLines &) = delete;

    static bool available() {
        const char *revealed = std::getenv("CORVANE_LOG_PRIVATE");
        return !std::filesystem::exists("/run/systemd/journal/socket") &&
               !(revealed && std::string_view(revealed) == "1");
    }

    std::string take() {
        taken_ = true;
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool taken_ = false;
};

} // namespace corvane::ui::testing
