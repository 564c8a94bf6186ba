/*
 * Finds, orders and replaces the editor tabs of one group. The group's three fields have to agree:
 * `files` holds the tabs, while `used` and `selected` refer to them by id. So select(), remove()
 * and replace() update the ids along with the tabs, and move() changes the strip order alone.
 */
#include "CorvaneUI/Files/Editor/EditorTab.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/FilePaths.h"

#include <algorithm>

namespace corvane::ui {

FileKey EditorTab::keyFor(const FileLocation &location) {
    // Resolved at once, as the buffer store keys the file: a file reached through a link, or by
    // another path, finds the tab that shows it before anything is read.
    if (location.isLocal())
        return FileKey{std::nullopt,
                       core::FilePaths::key(core::FilePaths::resolved(location.path))};
    return FileKey{location.machine, core::FilePathText::trimmed(location.path)};
}

// The pointer does not own the buffer; it is null while loading, for a card and after a failure.
EditorBuffer *EditorTab::buffer() const {
    const auto *buffer = std::get_if<std::shared_ptr<EditorBuffer>>(&content);
    return buffer ? buffer->get() : nullptr;
}

const EditorTab *EditorTabGroup::front() const {
    return find(selected);
}

const EditorTab *EditorTabGroup::find(const Uuid &id) const {
    auto found = std::find_if(files.begin(), files.end(),
                              [&](const EditorTab &editor) { return editor.id == id; });
    return found == files.end() ? nullptr : &*found;
}

// The pointer leads into the `files` vector, so adding, removing or moving tabs can leave it
// dangling.
EditorTab *EditorTabGroup::find(const Uuid &id) {
    auto found = std::find_if(files.begin(), files.end(),
                              [&](const EditorTab &editor) { return editor.id == id; });
    return found == files.end() ? nullptr : &*found;
}

const EditorTab *EditorTabGroup::find(const FileKey &key) const {
    auto found = std::find_if(files.begin(), files.end(),
                              [&](const EditorTab &editor) { return editor.fileKey == key; });
    return found == files.end() ? nullptr : &*found;
}

void EditorTabGroup::select(Uuid id) {
    selected = id;
    // Erasing first keeps each id in `used` once: selecting C in A, B, C gives C, A, B.
    std::erase(used, id);
    used.insert(used.begin(), id);
}

void EditorTabGroup::remove(Uuid id) {
    std::erase_if(files, [&](const EditorTab &editor) { return editor.id == id; });
    // The id must leave `used` before its front is read, or the closed tab could be selected
    // again. With `used` empty, `selected` keeps the old id and front() finds nothing.
    std::erase(used, id);
    if (selected == id && !used.empty())
        selected = used.front();
}

void EditorTabGroup::replace(Uuid id, EditorTab editor) {
    for (EditorTab &tab : files)
        if (tab.id == id) {
            // Copied before the move empties `editor`, as `used` and `selected` still need the new
            // id.
            const Uuid fresh = editor.id;
            tab = std::move(editor);
            std::replace(used.begin(), used.end(), id, fresh);
            if (selected == id)
                selected = fresh;
            return;
        }
}

void EditorTabGroup::move(Uuid id, Uuid target) {
    if (id == target)
        return;
    auto from =
        std::find_if(files.begin(), files.end(), [&](const EditorTab &e) { return e.id == id; });
    auto to = std::find_if(files.begin(), files.end(),
                           [&](const EditorTab &e) { return e.id == target; });
    if (from == files.end() || to == files.end())
        return;
    // Taken as a number because the erase invalidates both iterators. Moving A onto C in A, B, C,
    // D keeps index 2 and gives B, C, A, D; moving D onto B gives A, D, B, C.
    const auto index = to - files.begin();
    EditorTab moved = std::move(*from);
    files.erase(from);
    files.insert(files.begin() + index, std::move(moved));
}

} // namespace corvane::ui
