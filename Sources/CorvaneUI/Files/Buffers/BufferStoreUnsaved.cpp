// The buffers with unsaved edits, the question at quit, and saving them all.
#include "CorvaneUI/Files/Buffers/BufferStore.h"

#include "CorvaneUI/Files/Buffers/QuitFileList.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include "CorvaneCore/Files/BrowserOrder.h"
#include "CorvaneCore/Remote/Connection/MachineContracts.h"

#include <algorithm>

namespace corvane::ui {

namespace {

std::string quoted(const std::string &name) {
    return "\u201C" + name + "\u201D";
}

} // namespace

// Returns shared pointers in a list of its own, so a caller can go on through it across a
// suspended save even if the store's table changes.
std::vector<BufferStore::Buffer> BufferStore::unsavedBuffers() const {
    std::vector<Buffer> dirty;
    for (const auto &[key, buffer] : buffers())
        if (buffer->isDirty())
            dirty.push_back(buffer);
    // Ordered by display name as the file browser compares names; files of the same name keep the
    // order they were found in.
    std::stable_sort(dirty.begin(), dirty.end(), [](const Buffer &a, const Buffer &b) {
        return core::browserCompare(a->displayName(), b->displayName()) < 0;
    });
    return dirty;
}

// Besides building the question, this records which buffers cannot be saved at quit. Saving them
// all reads that record, so the prompt has to be made first for those buffers to be skipped.
std::optional<UnsavedFilesPrompt> BufferStore::quitPrompt() {
    const std::vector<Buffer> dirty = unsavedBuffers();
    std::vector<QuitFileList::UnsavedBuffer> listed;
    for (const Buffer &buffer : dirty)
        listed.push_back({buffer->url(), buffer->machine()});
    std::optional<QuitFileList::Machines> machines;
    if (MachinesModel *model = machines_) {
        // The callbacks hold the model weakly: once it is gone, a machine has no name and counts
        // as not connected.
        QPointer<MachinesModel> weak(model);
        machines = QuitFileList::Machines{
            [weak](const MachineID &machine) -> std::optional<std::string> {
                return weak ? weak->name(machine) : std::nullopt;
            },
            [weak](const MachineID &machine) { return weak && weak->isConnected(machine); },
            [this](const MachineID &machine) { return machineState(machine); }};
    }
    // The indices in the result refer to the list passed in, which was filled in the order of the
    // unsaved buffers, so index 2 is the third of them. Marks from an earlier prompt are cleared
    // first.
    QuitFileList::Result result = QuitFileList::make(listed, machines ? &*machines : nullptr);
    unsaveableAtQuit.clear();
    for (std::size_t index : result.unsavable)
        unsaveableAtQuit.insert(dirty[index]->id());
    return UnsavedFilesPrompt::make(result.files);
}

// Saves one buffer after another and stops at the first that is not saved, with a text saying why.
// Buffers saved before that stay saved, and the later ones are not tried.
QCoro::Task<BufferStore::SaveAllResult> BufferStore::saveAll() {
    QPointer<BufferStore> self(this);
    // A copy, because the member can be refilled or cleared while a save is awaited; this run
    // keeps to the marks it began with.
    const std::unordered_set<FileKey> skip = unsaveableAtQuit;
    const std::vector<Buffer> dirty = unsavedBuffers();
    for (const Buffer &buffer : dirty) {
        if (skip.contains(buffer->id()))
            continue;
        const std::string machine =
            buffer->machine() ? machineName(*buffer->machine()) : std::string("its computer");
        const EditorBuffer::SaveResult result = co_await buffer->save();
        // The store can be destroyed during the save. No member may be touched after that, and the
        // result carries no text.
        if (!self)
            co_return SaveAllResult{false, std::nullopt};
        using Kind = EditorBuffer::SaveResult::Kind;
        if (result.kind == Kind::saved)
            continue;
        const std::string fileName = buffer->url().filename().string();
        const std::string name = quoted(fileName);
        std::string text;
        // Nothing can be asked in the middle of saving all, so a result that needs an answer ends
        // the run with a message instead.
        switch (result.kind) {
        case Kind::needsHardLinkConfirmation:
            text = name + " has other hard links. Save it from its editor, which asks whether to "
                          "separate it.";
            break;
        // A failed result must carry its error, and an unreachable one its own error below, as
        // both are read without a check.
        case Kind::failed:
            text = result.error->userMessage() + " " +
                   result.error->underlyingDescription().value_or("");
            break;
        case Kind::unreachable: {
            std::optional<core::MachineState> state;
            if (buffer->machine())
                state = machineState(*buffer->machine());
            text =
                MachineWording::quitSaveRefused(fileName, machine, *result.unreachableError, state);
            break;
        }
        // A file of another computer gets wording that names the machine; one of this computer is
        // said to have changed on disk.
        case Kind::needsOverwriteConfirmation:
            text = buffer->machine() ? MachineWording::quitSaveChangedThere(fileName, machine)
                                     : name + " changed on disk since it was opened. Save it from "
                                              "its editor, where you can choose which version to "
                                              "keep.";
            break;
        case Kind::notEditable:
            text = name + " has unsaved changes that can\u2019t be saved here. " +
                   buffer->readOnlyReason().value_or("");
            break;
        case Kind::needsACLConfirmation:
            text = MachineWording::quitSaveAsksAboutAccessList(fileName, machine);
            break;
        case Kind::unknown:
            text = MachineWording::quitSaveUnknown(fileName, machine);
            break;
        case Kind::saved:
            break;
        }
        // The marks last for one run only, so a later attempt depends on a new prompt.
        unsaveableAtQuit.clear();
        co_return SaveAllResult{false, text};
    }
    if (self)
        unsaveableAtQuit.clear();
    // True means that each buffer tried was saved, not that nothing is unsaved: with three unsaved
    // buffers, one of them marked, two saves are enough.
    co_return SaveAllResult{true, std::nullopt};
}

} // namespace corvane::ui
