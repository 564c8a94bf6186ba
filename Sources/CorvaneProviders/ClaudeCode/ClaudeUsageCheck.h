#pragma once

#include "model/Bytes.h"
#include "model/Command.h"
#include "model/PlanUsageCheck.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::providers {

// The agent's own usage command, run in print mode, and the judgement of what it printed: the
// figures themselves are read from the account file afterwards, so the run only has to show
// that the command ran locally, without a model turn and without cost.
struct ClaudeUsageCheck {
    ClaudeUsageCheck() = delete;

    // The agent's print-mode result object.
    struct PrintResult {
        std::optional<std::string> type;
        std::optional<bool> isError;
        std::optional<std::int64_t> numTurns;
        std::optional<double> totalCostUSD;
        std::optional<std::string> localCommand;
        std::optional<std::string> result;
    };

    static Command command(const std::filesystem::path &executable,
                           const std::filesystem::path &folder,
                           std::map<std::string, std::string> environment);

    static PlanUsageCheckOutcome outcome(const CommandResult &result);

    // One result object, or the last result object of a list of messages.
    static std::optional<PrintResult> printResult(const Bytes &output);
    // The first non-empty line, cut to 200 characters.
    static std::optional<std::string> firstLine(std::string_view text);
    // The shortest text that reads back as the same number, with a fraction kept and an
    // exponent for very small or very large values: 2.0, 0.0123, 1e-05.
    static std::string numberText(double value);
};

} // namespace corvane::providers
