#pragma once

#include "CorvaneUI/Platform/Announcer.h"
#include "CorvaneUI/Views/Common/FittedWordsItem.h"

#include "model/ExecutionID.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class ProgramCopies;
class RunLookup;
class SessionShells;

// The runner's parts a copy's source is named from: the runs and the shells beside them. Null in
// a window without a runner.
struct ProgramCopyRuns {
    const RunLookup *lookup = nullptr;
    const SessionShells *shells = nullptr;
};

// What the status bar says when a program in a terminal put text on the clipboard.
struct ProgramCopyPresentation {
    // The titles from the longest to the shortest; the item shows the first that fits, else
    // the symbol alone.
    std::vector<std::string> titles;
    std::string help;
    std::string accessibilityLabel;
    std::string announcement;

    bool operator==(const ProgramCopyPresentation &) const = default;

    static ProgramCopyPresentation make(const std::string &source, std::size_t characters);
    // Who copied: the session's name in quotes, a terminal beside it, or "A session".
    static std::string source(const ProgramCopyRuns &runs, const ExecutionID &execution);
};

// The status bar's item for the latest program copy, its longest title that fits; gone again
// when the copies clear it.
class ProgramCopyItem : public FittedWordsItem {
public:
    // The copies are named from `runs` and announced through `announce`, else through the
    // window's announcer; without a runner the item stays hidden.
    ProgramCopyItem(ProgramCopyRuns runs, Announcer announce, ProgramCopies &copies,
                    QWidget *parent = nullptr);

private:
    void render();

    ProgramCopyRuns runs_;
    Announcer announce_;
    ProgramCopies &copies_;
    std::optional<ProgramCopyPresentation> shown_;
    std::optional<int> serial_;
};

} // namespace corvane::ui
