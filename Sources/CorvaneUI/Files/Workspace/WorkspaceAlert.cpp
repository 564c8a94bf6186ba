#include "CorvaneUI/Files/Workspace/WorkspaceAlert.h"

#include "CorvaneUI/Files/Buffers/EditorBuffer.h"

#include "model/Json.h"

namespace corvane::ui {

namespace {

template <class T> const T *alternative(const WorkspaceAlert &alert) {
    return std::get_if<T>(&alert.value);
}

} // namespace

std::string DropClash::subject() const {
    if (taken.size() == 1)
        return "\u201C" + taken.front() + "\u201D";
    return std::to_string(taken.size()) + " items";
}

std::string WorkspaceAlert::id() const {
    auto bufferKey = [](const std::shared_ptr<EditorBuffer> &buffer) {
        return buffer ? buffer->id().location().toJson().dump() : std::string();
    };
    if (const auto *close = alternative<CloseUnsaved>(*this))
        return "close " + bufferKey(close->buffer);
    if (const auto *overwrite = alternative<Overwrite>(*this))
        return "overwrite " + bufferKey(overwrite->buffer);
    if (const auto *split = alternative<SplitHardLink>(*this))
        return "split " + bufferKey(split->buffer);
    if (const auto *acl = alternative<DropAccessList>(*this))
        return "acl " + bufferKey(acl->buffer);
    if (const auto *failed = alternative<Failed>(*this))
        return "failed " + failed->error.userMessage();
    if (const auto *failed = alternative<FailedOnMachine>(*this))
        return "failedOnMachine " + failed->error.userMessage();
    if (const auto *file = alternative<NewFile>(*this))
        return "newFile " + file->folder.toJson().dump();
    if (const auto *folder = alternative<NewFolder>(*this))
        return "newFolder " + folder->folder.toJson().dump();
    if (const auto *remove = alternative<Remove>(*this)) {
        std::string text = "remove";
        for (const FileLocation &entry : remove->removal.entries)
            text += " " + entry.toJson().dump();
        return text;
    }
    const auto &drop = std::get<ReplaceOnDrop>(value);
    return "replace " + drop.clash.folder.toJson().dump() + " " + drop.clash.subject();
}

} // namespace corvane::ui
