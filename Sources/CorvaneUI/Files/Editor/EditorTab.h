#pragma once

#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/Buffers/FileCard.h"

#include "model/CorvaneError.h"
#include "model/FileLocation.h"
#include "model/MachineID.h"
#include "model/Uuid.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane::ui {

// One editor tab of a window's file workspace; tabs are told apart by `id`. A plain value: the
// workspace replaces it as a whole or edits it inside its group.
struct EditorTab {
    // Nothing to show yet while the file is read.
    struct Loading {};
    // What a tab shows: the file as text in a buffer shared by every tab of that file, a card
    // in place of a file that is not text, the failure to open it, or nothing yet while it is
    // read. Replaced as a whole.
    using Content = std::variant<std::shared_ptr<EditorBuffer>, FileCard, CorvaneError, Loading>;

    Uuid id;
    // The file as it was opened.
    FileLocation location;
    std::filesystem::path url;
    Content content = Loading{};
    bool showsPreview = false;
    // The identity of the file shown, from its resolved path.
    FileKey fileKey;
    // Where the file of this computer leads when it is itself a symbolic link, worded for
    // the tooltip; looked up off the main thread when the tab is made or its file moves.
    // None until known and for a file that is no link.
    std::optional<std::string> linkTarget{};
    // The file of this computer with every link resolved beside its group's root made
    // canonical, looked up with `linkTarget`: a file reached through a link to the root
    // still lies in it. None until known, after a move until looked up again, and without
    // a root of this computer.
    struct Resolved {
        std::string file;
        // The root as the group has it (trailing "/" trimmed), and on disk.
        std::string root, canonicalRoot;
        bool operator==(const Resolved &) const = default;
    };
    std::optional<Resolved> resolved{};

    // The key of a tab opened for a location: on this computer the path with its links
    // resolved (as far as it exists), which looks at the disk; on another computer the path as
    // given, which becomes its buffer's key once loaded.
    static FileKey keyFor(const FileLocation &location);

    // The buffer when the content is text.
    EditorBuffer *buffer() const;
    const std::optional<MachineID> &machine() const { return location.machine; }
    bool hasFailed() const { return std::holds_alternative<CorvaneError>(content); }
    bool isLoading() const { return std::holds_alternative<Loading>(content); }
};

// The tab group of one root folder: the tabs in strip order, the front one and the order of use.
struct EditorTabGroup {
    // In tab bar order.
    std::vector<EditorTab> files;
    Uuid selected;
    // Most recently used first.
    std::vector<Uuid> used;

    const EditorTab *front() const;
    const EditorTab *find(const Uuid &id) const;
    EditorTab *find(const Uuid &id);
    // The first tab in strip order showing the file.
    const EditorTab *find(const FileKey &key) const;
    // Brings the id first in `used` and makes it the front tab.
    void select(Uuid id);
    // In its place; the new id takes the old one's place in `used` and `selected`.
    void replace(Uuid id, EditorTab editor);
    // The most recently used remaining tab becomes the front tab.
    void remove(Uuid id);
    // The tab ends at the index the target had.
    void move(Uuid id, Uuid target);
};

} // namespace corvane::ui
