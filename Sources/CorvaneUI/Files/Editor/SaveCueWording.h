#pragma once

#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include <string>

namespace corvane::ui::MachineWording {

// The cue shown after a save of a file on another computer, in that computer's words.
std::string saveCue(const EditorBuffer::SaveCue &cue, const std::string &computer,
                    const State &state);

} // namespace corvane::ui::MachineWording
