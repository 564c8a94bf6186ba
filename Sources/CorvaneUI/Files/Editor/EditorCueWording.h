#pragma once

#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include <array>
#include <optional>
#include <string>

namespace corvane::ui {

// The words of the status bar's editor cues: how the last save of a file on another computer
// went, that the file was changed outside and the editor took the change, and the menu of unsaved
// files.
struct EditorCueWording {
    EditorCueWording() = delete;

    // The placeholder name of a computer that is not in the list of computers.
    static constexpr const char *unknownComputer = "another computer";

    // None for a file on this computer (`computer` none): its saves need no cue.
    static std::optional<std::string> saveCue(const EditorBuffer::SaveCue &cue,
                                              const std::optional<std::string> &computer,
                                              const MachineWording::State &state);
    static std::string saveCueSymbol(EditorBuffer::SaveCue::Kind kind);

    // The outside-reload cue's labels, widest first; the symbol alone comes after them.
    static std::array<std::string, 3> reloadLabels(const std::string &fileName);
    static std::string reloadAccessibleName(const std::string &fileName);
    static std::string reloadHelp(const std::string &fileName);
    static std::string reloadAnnouncement(const std::string &fileName);
    static constexpr const char *reloadSymbol = "arrow.triangle.2.circlepath";

    static std::string unsavedLabel(int count);
    static std::string unsavedAccessibleName(int count);
    static std::string unsavedHelp(int count, bool canOpen);
};

} // namespace corvane::ui
