#pragma once

#include "CorvaneCore/System/ExecutionIO.h"
#include "CorvaneUI/Terminal/TerminalEmulation.h"

#include <memory>

namespace corvane::testing {

// The view's side of a pane held against tmux: where its screen is, and how the view hands on a
// change of its room, as the application's terminal view and its connection do.
class PaneSide {
public:
    virtual ~PaneSide() = default;

    // The screen, held until the access is dropped.
    virtual ui::TerminalEmulation::Access screen() = 0;
    // The view has room for a new grid; nothing settles yet.
    virtual void roomFor(int columns, int rows) = 0;
    // The quiet period after the last change passes: the size settles.
    virtual void settleSize() = 0;
    // Bytes typed into the view.
    virtual void type(const std::string &bytes) = 0;
};

// Makes the view's side over the execution's terminal, at the grid it starts with.
using PaneSideMaker = std::function<std::unique_ptr<PaneSide>(std::shared_ptr<core::ExecutionIO> io,
                                                              int columns, int rows)>;

} // namespace corvane::testing
