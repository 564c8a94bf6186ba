#include "CorvaneCore/Execution/HostedViewerOutput.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>

namespace corvane::core {

namespace {

constexpr std::uint8_t escape = 0x1B;

// tmux's client prints one of these in brackets on a line of its own as it ends, or a line that
// begins "detached".
constexpr std::string_view goingLines[] = {"server exited unexpectedly", "server exited", "exited",
                                           "lost tty", "terminated"};
constexpr std::string_view detachedLine = "detached";

// The end of the control sequence that begins with the escape at `at`; absent when it is not
// whole before `end`.
std::optional<std::size_t> sequenceEnd(const Bytes &output, std::size_t at, std::size_t end) {
    std::size_t index = at + 1;
    if (index >= end)
        return std::nullopt;
    const std::uint8_t kind = output[index++];
    if (kind == '[') {
        while (index < end && output[index] >= 0x30 && output[index] <= 0x3F)
            ++index;
        while (index < end && output[index] >= 0x20 && output[index] <= 0x2F)
            ++index;
        if (index < end && output[index] >= 0x40 && output[index] <= 0x7E)
            return index + 1;
        return std::nullopt;
    }
    if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X') {
        for (; index < end; ++index) {
            if (kind == ']' && output[index] == 0x07)
                return index + 1;
            if (output[index] == escape)
                return index + 1 < end && output[index + 1] == '\\'
                           ? std::optional<std::size_t>(index + 2)
                           : std::nullopt;
        }
        return std::nullopt;
    }
    // An escape with intermediates ("ESC ( B") or a final of its own ("ESC >").
    --index;
    while (index < end && output[index] >= 0x20 && output[index] <= 0x2F)
        ++index;
    if (index < end && output[index] >= 0x30 && output[index] <= 0x7E)
        return index + 1;
    return std::nullopt;
}

// Whether the whole sequence [at, end) switches back from the alternate screen: "CSI ? … l"
// naming mode 47, 1047 or 1049.
bool leavesAlternateScreen(const Bytes &output, std::size_t at, std::size_t end) {
    if (end - at < 5 || output[at + 1] != '[' || output[at + 2] != '?' || output[end - 1] != 'l')
        return false;
    const std::string_view modes(reinterpret_cast<const char *>(output.data()) + at + 3,
                                 end - at - 4);
    std::size_t start = 0;
    while (start <= modes.size()) {
        const std::size_t stop = std::min(modes.find(';', start), modes.size());
        const auto mode = modes.substr(start, stop - start);
        if (mode == "1049" || mode == "1047" || mode == "47")
            return true;
        start = stop + 1;
    }
    return false;
}

// Whether the whole sequence [at, end) erases the whole screen: "CSI 2 J".
bool erasesScreen(const Bytes &output, std::size_t at, std::size_t end) {
    return end - at == 4 && output[at + 1] == '[' && output[at + 2] == '2' && output[at + 3] == 'J';
}

// Whether the whole sequence [at, end) puts the keypad back to numeric: "ESC >".
bool putsKeypadBack(const Bytes &output, std::size_t at, std::size_t end) {
    return end - at == 2 && output[at + 1] == '>';
}

// The run of whole control sequences (and other controls, which print nothing) that ends at
// `end`, and what its sequences do; `keypadBackBefore` when the run that ended the output before
// `output` put the keypad back, which counts as long as the run goes on into `output`.
struct ControlRun {
    std::size_t start = 0;
    bool leavesAlternateScreen = false;
    bool erasesScreen = false;
    // The keypad was put back to numeric in the run, as a client's restore does before it erases
    // the screen.
    bool keypadBack = false;
    // The screen was erased after that.
    bool erasesAfterKeypadBack = false;
};
std::optional<ControlRun> controlRunBefore(const Bytes &output, std::size_t end,
                                           bool keypadBackBefore = false) {
    std::optional<ControlRun> run;
    // Until text ends it, the run goes on from the output before.
    bool keypadBack = keypadBackBefore;
    for (std::size_t index = 0; index < end;) {
        const std::uint8_t byte = output[index];
        if (byte == escape) {
            const auto next = sequenceEnd(output, index, end);
            // An unfinished sequence: no whole run ends here.
            if (!next)
                return std::nullopt;
            if (!run)
                run = ControlRun{index};
            run->leavesAlternateScreen =
                run->leavesAlternateScreen || leavesAlternateScreen(output, index, *next);
            const bool erases = erasesScreen(output, index, *next);
            run->erasesScreen = run->erasesScreen || erases;
            keypadBack = keypadBack || putsKeypadBack(output, index, *next);
            run->erasesAfterKeypadBack = run->erasesAfterKeypadBack || (keypadBack && erases);
            run->keypadBack = keypadBack;
            index = *next;
            continue;
        }
        // Text ends the run.
        if (byte >= 0x20 && byte != 0x7F) {
            run.reset();
            keypadBack = false;
        }
        ++index;
    }
    return run;
}

} // namespace

HostedViewerOutput::Passed HostedViewerOutput::pass(Bytes piece) {
    Passed passed;
    if (!kept_.empty()) {
        piece.insert(piece.begin(), kept_.begin(), kept_.end());
        kept_.clear();
    }
    if (!drawn_) {
        const bool draws = std::find(piece.begin(), piece.end(), escape) != piece.end() ||
                           piece.size() > keptBeforeDrawing;
        if (!draws) {
            kept_ = std::move(piece);
            return passed;
        }
    }
    auto at = goingStart(piece);
    if (!at)
        at = unfinishedRestoreStart(piece, keypadBack_);
    if (!at)
        at = unfinishedGoingStart(piece);
    if (at && piece.size() - *at <= keptWhileGoing) {
        kept_.assign(piece.begin() + static_cast<std::ptrdiff_t>(*at), piece.end());
        piece.resize(*at);
    }
    // A viewer that goes before it shows anything leaves the last screen as it was.
    if (!drawn_ && piece.empty())
        return passed;
    passed.resetsFirst = !std::exchange(drawn_, true);
    if (!piece.empty()) {
        const auto run = controlRunBefore(piece, piece.size(), keypadBack_);
        keypadBack_ = run && run->keypadBack;
    }
    passed.bytes = std::move(piece);
    return passed;
}

std::optional<std::size_t> HostedViewerOutput::goingStart(const Bytes &output) {
    const auto line = goingLineStart(output);
    if (line)
        return cutRestoreStart(output, *line).value_or(*line);
    return restoreStart(output, output.size());
}

std::optional<std::size_t> HostedViewerOutput::goingLineStart(const Bytes &output) {
    if (output.empty() || output.back() != '\n')
        return std::nullopt;
    return bracketedLineStart(output, output.size() - 1);
}

std::optional<std::size_t> HostedViewerOutput::unfinishedGoingStart(const Bytes &output) {
    if (const auto line = bracketedLineStart(output, output.size()))
        return cutRestoreStart(output, *line).value_or(*line);
    // A read may also end inside the brackets; only the restore before it tells such a line
    // from the session's own text.
    if (const auto open = cutLineStart(output))
        return cutRestoreStart(output, *open);
    return std::nullopt;
}

std::optional<std::size_t> HostedViewerOutput::cutLineStart(const Bytes &output) {
    std::size_t open = output.size();
    while (open > 0 && output[open - 1] != '[') {
        const auto byte = output[open - 1];
        if (byte < 0x20 || byte == 0x7F || byte == ']')
            return std::nullopt;
        --open;
    }
    if (open == 0 || (open >= 2 && output[open - 2] == escape))
        return std::nullopt;
    const std::string_view begun(reinterpret_cast<const char *>(output.data()) + open,
                                 output.size() - open);
    const bool begins = std::any_of(std::begin(goingLines), std::end(goingLines),
                                    [&](std::string_view line) { return line.starts_with(begun); });
    if (!begins && !begun.starts_with(detachedLine) && !detachedLine.starts_with(begun))
        return std::nullopt;
    return open - 1;
}

std::optional<std::size_t> HostedViewerOutput::bracketedLineStart(const Bytes &output,
                                                                  std::size_t end) {
    if (end > 0 && output[end - 1] == '\r')
        --end;
    if (end == 0 || output[end - 1] != ']')
        return std::nullopt;
    const auto close = end - 1;
    std::size_t open = close;
    while (open > 0 && output[open - 1] != '[') {
        const auto byte = output[open - 1];
        if (byte < 0x20 || byte == 0x7F)
            return std::nullopt;
        --open;
    }
    // The bracket of an escape sequence opens no line.
    if (open == 0 || (open >= 2 && output[open - 2] == escape))
        return std::nullopt;
    const std::string_view message(reinterpret_cast<const char *>(output.data()) + open,
                                   close - open);
    if (std::find(std::begin(goingLines), std::end(goingLines), message) ==
            std::end(goingLines) &&
        !message.starts_with(detachedLine))
        return std::nullopt;
    return open - 1;
}

std::optional<std::size_t> HostedViewerOutput::restoreStart(const Bytes &output, std::size_t end) {
    const auto run = controlRunBefore(output, end);
    return run && run->leavesAlternateScreen ? std::optional(run->start) : std::nullopt;
}

std::optional<std::size_t> HostedViewerOutput::cutRestoreStart(const Bytes &output,
                                                               std::size_t end) {
    const auto run = controlRunBefore(output, end);
    return run && (run->leavesAlternateScreen || run->erasesScreen) ? std::optional(run->start)
                                                                    : std::nullopt;
}

std::optional<std::size_t> HostedViewerOutput::unfinishedRestoreStart(const Bytes &output,
                                                                      bool keypadBackBefore) {
    const auto run = controlRunBefore(output, output.size(), keypadBackBefore);
    return run && run->erasesAfterKeypadBack ? std::optional(run->start) : std::nullopt;
}

} // namespace corvane::core
