#include "CorvaneCore/Execution/HostedViewer.h"
#include "model/Json.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace corvane::core {

const Bytes &HostedViewer::viewReset() {
    static const Bytes bytes{0x18, 0x1B, 0x63};
    return bytes;
}

std::optional<std::size_t> HostedViewer::goingLineStart(const Bytes &output) {
    // tmux's client prints one of these in brackets on a line of its own as it ends.
    static const std::string_view whole[] = {"server exited unexpectedly", "server exited",
                                             "exited", "lost tty", "terminated"};
    static const std::string_view opening = "detached";
    std::size_t end = output.size();
    if (end > 0 && output[end - 1] == '\n')
        --end;
    else
        return std::nullopt;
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
    if (open == 0 || (open >= 2 && output[open - 2] == 0x1B))
        return std::nullopt;
    const std::string_view message(reinterpret_cast<const char *>(output.data()) + open,
                                   close - open);
    if (std::find(std::begin(whole), std::end(whole), message) == std::end(whole) &&
        !message.starts_with(opening))
        return std::nullopt;
    return open - 1;
}

std::string HostedViewer::viewSessionName(const ExecutionID &execution, std::int64_t generation) {
    return "corvane-view-" + execution.rawValue.lowercaseText().substr(0, 8) + "-" +
           std::to_string(generation);
}

std::vector<std::string>
HostedViewer::environmentList(std::map<std::string, std::string> environment,
                              const ExecutionID &execution) {
    environment["CORVANE_EXECUTION_ID"] = execution.rawValue.lowercaseText();
    std::vector<std::string> list;
    list.reserve(environment.size());
    for (const auto &[name, value] : environment) {
        list.push_back(name + "=" + value);
    }
    return list;
}

std::chrono::milliseconds HostedViewer::reattachDelay(int failedAttaches) {
    return std::chrono::milliseconds(200) * std::max(failedAttaches, 0);
}

std::shared_ptr<PseudoTerminal> HostedViewer::spawn(const Program &program,
                                                    const std::vector<std::string> &environment,
                                                    const std::filesystem::path &directory,
                                                    int columns, int rows) {
    return std::make_shared<PseudoTerminal>(program.executable, program.arguments, environment,
                                            directory, columns, rows, program.remote,
                                            program.remote);
}

void HostedViewer::start(const std::shared_ptr<PseudoTerminal> &viewer,
                         std::shared_ptr<OutputBuffer> buffer, OnOutput onOutput, OnEnded onEnded,
                         std::shared_ptr<const std::atomic<bool>> screenFinal) {
    std::weak_ptr<PseudoTerminal> weakViewer = viewer;
    // Read on the terminal's one thread, a piece at a time.
    auto keptBack = std::make_shared<Bytes>();
    viewer->start(
        [buffer = std::move(buffer), onOutput = std::move(onOutput),
         screenFinal = std::move(screenFinal), keptBack](Bytes piece) {
            if (screenFinal && screenFinal->load()) {
                return false;
            }
            if (!keptBack->empty()) {
                piece.insert(piece.begin(), keptBack->begin(), keptBack->end());
                keptBack->clear();
            }
            if (const auto at = goingLineStart(piece)) {
                keptBack->assign(piece.begin() + static_cast<std::ptrdiff_t>(*at), piece.end());
                piece.resize(*at);
                if (piece.empty()) {
                    return false;
                }
            }
            if (onOutput) {
                onOutput();
            }
            return buffer->append(std::move(piece));
        },
        [] {},
        [weakViewer, onEnded = std::move(onEnded)](PseudoTerminal::Ending) {
            if (onEnded) {
                onEnded(weakViewer);
            }
        });
}

} // namespace corvane::core
