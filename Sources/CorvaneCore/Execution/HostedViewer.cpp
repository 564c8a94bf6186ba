/*
 * Runs a viewer program in a pseudo-terminal and feeds what it prints into an output buffer. The
 * environment list and the terminal are made first, then reading begins on a terminal that is
 * already spawned. Each piece passes through a filter that belongs to that one viewer, which
 * decides what reaches the buffer and whether a reset goes in ahead of it.
 */
#include "CorvaneCore/Execution/HostedViewer.h"

#include "CorvaneCore/Execution/HostedViewerOutput.h"
#include "model/Json.h"

#include <algorithm>
#include <utility>

namespace corvane::core {

const Bytes &HostedViewer::viewReset() {
    static const Bytes bytes{0x18, 0x1B, 0x63};
    return bytes;
}

std::string HostedViewer::viewSessionName(const ExecutionID &execution, std::int64_t generation) {
    // Generation 3 of an identity that begins "1a2b3c4d" gives "corvane-view-1a2b3c4d-3".
    return "corvane-view-" + execution.rawValue.lowercaseText().substr(0, 8) + "-" +
           std::to_string(generation);
}

std::vector<std::string>
HostedViewer::environmentList(std::map<std::string, std::string> environment,
                              const ExecutionID &execution) {
    // Assigning replaces a value the caller's map already had, so the name appears once in the
    // list.
    environment["CORVANE_EXECUTION_ID"] = execution.rawValue.lowercaseText();
    std::vector<std::string> list;
    list.reserve(environment.size());
    for (const auto &[name, value] : environment) {
        list.push_back(name + "=" + value);
    }
    return list;
}

std::chrono::milliseconds HostedViewer::reattachDelay(int failedAttaches) {
    // Grows by 200 ms with each failure: 0 gives no wait, 3 gives 600 ms. A negative count is
    // treated as 0.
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
                         std::shared_ptr<const std::atomic<bool>> screenFinal, bool redraws) {
    // The terminal keeps these handlers, so a shared pointer captured in them would keep the
    // terminal alive through itself.
    std::weak_ptr<PseudoTerminal> weakViewer = viewer;
    // Read on the terminal's one thread, a piece at a time.
    auto output = std::make_shared<HostedViewerOutput>(redraws);
    viewer->start(
        [buffer = std::move(buffer), onOutput = std::move(onOutput),
         screenFinal = std::move(screenFinal), output](Bytes piece) {
            // False lets reading go on, so the viewer can still drain and end after the screen is
            // final.
            if (screenFinal && screenFinal->load()) {
                return false;
            }
            auto passed = output->pass(std::move(piece));
            // A remote view may have been cut off inside an escape sequence; the new viewer's
            // redraw must start on a clean terminal.
            if (passed.resetsFirst) {
                buffer->insert(viewReset());
            }
            if (passed.bytes.empty()) {
                return false;
            }
            // Reached only when something goes on the screen, so output held back by the filter
            // does not count as activity.
            if (onOutput) {
                onOutput();
            }
            return buffer->append(std::move(passed.bytes));
        },
        [] {},
        [weakViewer, onEnded = std::move(onEnded)](PseudoTerminal::Ending) {
            if (onEnded) {
                onEnded(weakViewer);
            }
        });
}

} // namespace corvane::core
