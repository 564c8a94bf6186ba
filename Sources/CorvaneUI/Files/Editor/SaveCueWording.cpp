/*
 * Maps each kind of save cue to its sentence in `MachineWording`, handing on only the details that
 * sentence needs.
 */
#include "CorvaneUI/Files/Editor/SaveCueWording.h"

namespace corvane::ui::MachineWording {

std::string saveCue(const EditorBuffer::SaveCue &cue, const std::string &computer,
                    const State &state) {
    using Kind = EditorBuffer::SaveCue::Kind;
    switch (cue.kind) {
    case Kind::saved:
        return saved(computer, cue.newlyLost);
    case Kind::notSaved:
        // A `notSaved` cue must carry an error, as it is dereferenced unchecked.
        return notSaved(computer, *cue.error, state);
    case Kind::checking:
        return checkingSave(computer);
    case Kind::didNotLand:
        return saveDidNotLand(computer);
    case Kind::changedSince:
        return saveAnswerLostAndChanged(computer);
    }
    // A value matching no case reads as still checking.
    return checkingSave(computer);
}

} // namespace corvane::ui::MachineWording
