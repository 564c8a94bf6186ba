/*
 * Turns unsaved buffers into the files of the quit question. Each buffer adds exactly one file, in
 * input order, so an index in `unsavable` points at the same entry in the input and in `files`.
 */
#include "CorvaneUI/Files/Buffers/QuitFileList.h"

namespace corvane::ui {

QuitFileList::Result QuitFileList::make(const std::vector<UnsavedBuffer> &buffers,
                                        const Machines *machines) {
    Result result;
    for (std::size_t index = 0; index < buffers.size(); ++index) {
        const UnsavedBuffer &buffer = buffers[index];
        const std::string displayName = buffer.url.filename().string();
        if (!buffer.machine) {
            result.files.emplace_back(displayName);
            continue;
        }
        std::string name = "its computer";
        if (machines)
            name = machines->badgeName(*buffer.machine).value_or(name);
        if (machines && !machines->isConnected(*buffer.machine)) {
            result.unsavable.push_back(index);
            const MachineWording::State state = machines->state(*buffer.machine);
            // Two wordings of one cause: the short one goes into the file's line in a list, the
            // sentence is the body when this is the only file.
            result.files.emplace_back(displayName, name, MachineWording::cantBeSaved(name, state),
                                      MachineWording::quitBody(name, state));
            continue;
        }
        result.files.emplace_back(displayName, name);
    }
    return result;
}

} // namespace corvane::ui
