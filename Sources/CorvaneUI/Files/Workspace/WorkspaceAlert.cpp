/*
 * Builds the text that tells one alert from another: a kind word, then a subject, which is a
 * computer and path, an error message or a list of paths. `id` tries the alternatives of the
 * variant in turn and hands what it finds to the small key helpers. Flags, save answers and the
 * link count stay out of it, so alerts that differ only in those have the same id.
 */
#include "CorvaneUI/Files/Workspace/WorkspaceAlert.h"

#include "CorvaneUI/Files/Buffers/EditorBuffer.h"

namespace corvane::ui {

namespace {

// Null when the alert holds another alternative, which lets `id` test and bind in one condition.
template <class T> const T *alternative(const WorkspaceAlert &alert) {
    return std::get_if<T>(&alert.value);
}

// A computer's part of an id: its identity, empty for this computer.
std::string machineText(const std::optional<MachineID> &machine) {
    return machine ? machine->rawValue() : std::string();
}

// The computer, ":" and the path: the subject of a question about one file or folder.
std::string keyText(const std::optional<MachineID> &machine, const std::string &path) {
    return machineText(machine) + ":" + path;
}

std::string bufferKey(const std::shared_ptr<EditorBuffer> &buffer) {
    // A missing buffer reads like an empty path on this computer.
    if (!buffer)
        return ":";
    const FileKey &key = buffer->id();
    return keyText(key.machine, key.path);
}

// Paths joined by NUL, which no path holds, so that two lists of paths never read alike.
template <class Paths, class Text> std::string joined(const Paths &paths, Text text) {
    std::string joined;
    bool first = true;
    for (const auto &path : paths) {
        // The flag decides on the separator, not the emptiness of the text, so an empty first path
        // still counts as an item.
        if (!first)
            joined += '\0';
        joined += text(path);
        first = false;
    }
    return joined;
}

} // namespace

std::string DropClash::subject() const {
    // No name at all takes the other form and reads "0 items".
    if (taken.size() == 1)
        return "\u201C" + taken.front() + "\u201D";
    return std::to_string(taken.size()) + " items";
}

std::string WorkspaceAlert::id() const {
    if (const auto *close = alternative<CloseUnsaved>(*this))
        return "close:" + bufferKey(close->buffer);
    if (const auto *overwrite = alternative<Overwrite>(*this))
        return "overwrite:" + bufferKey(overwrite->buffer);
    if (const auto *split = alternative<SplitHardLink>(*this))
        return "link:" + bufferKey(split->buffer);
    if (const auto *acl = alternative<DropAccessList>(*this))
        return "acl:" + bufferKey(acl->buffer);
    if (const auto *failed = alternative<Failed>(*this))
        return "failed:" + failed->error.userMessage();
    // Shares its kind word with Failed: the same message gives the same id, whatever the recovery
    // text.
    if (const auto *failed = alternative<FailedOnMachine>(*this))
        return "failed:" + failed->error.userMessage();
    if (const auto *file = alternative<NewFile>(*this))
        return "new:" + keyText(file->folder.machine, file->folder.path);
    if (const auto *folder = alternative<NewFolder>(*this))
        return "folder:" + keyText(folder->folder.machine, folder->folder.path);
    if (const auto *remove = alternative<Remove>(*this))
        return "remove:" + machineText(remove->removal.machine) + ":" +
               joined(remove->removal.entries,
                      [](const FileLocation &entry) -> const std::string & { return entry.path; });
    // The one alternative left. An alternative added to the variant without a test above would
    // make std::get throw here.
    const DropClash &clash = std::get<ReplaceOnDrop>(value).clash;
    return "drop:" + keyText(clash.folder.machine, clash.folder.path) + ":" +
           joined(clash.sources,
                  [](const std::filesystem::path &source) { return source.string(); });
}

} // namespace corvane::ui
