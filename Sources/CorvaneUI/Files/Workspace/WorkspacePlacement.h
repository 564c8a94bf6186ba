#pragma once

namespace corvane::ui {

// Where a pane (the editor, the shells) stands relative to the session's terminal; stored as
// "below" or "beside".
enum class WorkspacePlacement { below, beside };

} // namespace corvane::ui
