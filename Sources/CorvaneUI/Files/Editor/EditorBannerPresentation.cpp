/*
 * Decides which single banner, if any, stands over a text tab. A conflict with a file that still
 * exists is tried first, then a deleted file, then a read-only reason, so a buffer that cannot be
 * edited still shows its conflict. With a computer's name the conflict texts come from
 * MachineWording, otherwise from the literals here.
 */
#include "CorvaneUI/Files/Editor/EditorBannerPresentation.h"

#include "CorvaneUI/Files/Editor/ComparePresentation.h"
#include "CorvaneUI/Presentation/MachineWording.h"

namespace corvane::ui::EditorBannerPresentation {

std::optional<Banner> make(const std::optional<EditorBuffer::Conflict> &conflict, bool kept,
                           const std::string &fileName,
                           const std::optional<std::string> &readOnlyReason,
                           const std::optional<std::string> &computer) {
    const Button compare{"Compare\u2026", ComparePresentation::compareHelp(computer),
                         Action::compare};
    if (conflict && !conflict->isDeleted()) {
        // Once the user keeps their version, the same conflict is shown in the quieter tint and
        // without Keep Mine, while Compare and Reload stay within reach.
        if (kept)
            return Banner{computer ? MachineWording::keepingYours(*computer)
                                   : std::string("Keeping your version. Saving will ask before "
                                                 "replacing the file on disk."),
                          "info.circle",
                          Tint::secondary,
                          {compare, {"Reload", std::nullopt, Action::reload}}};
        return Banner{
            computer ? MachineWording::changedThere(*computer)
                     : std::string("Changed on disk while you were editing."),
            "exclamationmark.triangle.fill",
            Tint::orange,
            {compare,
             {"Reload", ComparePresentation::reloadHelp(computer), Action::reload},
             {"Keep Mine", ComparePresentation::keepMineHelp(computer), Action::keepMine}}};
    }
    // Only a deleted file gets this far, whatever `kept` says. Neither Compare nor Reload is
    // offered, as no other version is there to read.
    if (conflict)
        return Banner{computer
                          ? MachineWording::deletedThere(fileName, *computer)
                          : "\u201C" + fileName + "\u201D was deleted. Saving writes it again.",
                      "trash",
                      Tint::orange,
                      {{"Close", std::nullopt, Action::close}}};
    if (readOnlyReason)
        return Banner{*readOnlyReason, "lock", Tint::secondary, {}};
    return std::nullopt;
}

} // namespace corvane::ui::EditorBannerPresentation
