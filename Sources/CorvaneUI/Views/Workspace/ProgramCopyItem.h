#pragma once

#include "CorvaneUI/Views/Common/FittedWordsItem.h"

#include "model/ExecutionID.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class ProgramCopies;
struct WindowContext;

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
    static std::string source(const WindowContext &context, const ExecutionID &execution);
};

// The status bar's item for the latest program copy, its longest title that fits; gone again
// when the copies clear it.
class ProgramCopyItem : public FittedWordsItem {
public:
    // The copies are named from the runner of `context` and announced through it.
    ProgramCopyItem(const WindowContext &context, ProgramCopies &copies, QWidget *parent = nullptr);

    const std::optional<ProgramCopyPresentation> &shown() const { return shown_; }

private:
    void render();

    const WindowContext &context_;
    ProgramCopies &copies_;
    std::optional<ProgramCopyPresentation> shown_;
    std::optional<int> serial_;
};

} // namespace corvane::ui
