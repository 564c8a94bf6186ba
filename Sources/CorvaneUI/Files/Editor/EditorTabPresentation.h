#pragma once

#include "CorvaneUI/Files/Editor/EditorTab.h"

#include "CorvaneCore/Files/TextFile.h"

#include "model/CorvaneError.h"
#include "model/FileLocation.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

// What one editor tab shows beside its icon and name, and what it says: the close button or the
// unsaved dot by the pointer and the tab's state, the close button's tooltip, the accessibility
// label and the tab's tooltip. Worked out from the tab's values alone: nothing here looks at the
// disk.
struct EditorTabPresentation {
    EditorTabPresentation() = delete;

    enum class CloseArea { closeButton, dot, nothing };

    static constexpr const char *unsavedLine = "Unsaved changes \u2014 Ctrl+Shift+S saves.";
    static constexpr const char *notInProject = "This file is not in the project in front.";

    // The pointer over the tab shows the close button; otherwise unsaved edits show the dot, and
    // only the front tab shows the close button.
    static CloseArea closeArea(bool hovering, bool isFront, bool isDirty);
    static std::string closeHelp(bool isFront);
    static std::string closeAccessibilityName(const std::string &name);
    // The name; ", in " and the folder when one is shown; ", unsaved changes" when dirty.
    static std::string accessibilityName(const std::string &name,
                                         const std::optional<std::string> &folder, bool isDirty);
    // "BOM", "CRLF", "Mixed", an encoding's name, joined with " · "; none for plain UTF-8 with
    // line feeds.
    static std::optional<std::string> formatLabel(const core::TextFormat &format);
    // The names (lower-cased) that more than one of the tabs' files has, letter case ignored.
    static std::unordered_set<std::string> sharedNames(const std::vector<std::string> &names);
    // Where a tab's file lies, shown after a name several tabs share: the folder in the root
    // ("src/lib/", "./" directly in it), else in the buffer's project ("web · src/"), else under
    // the home folder ("~/notes/"), else its full folder; on another computer the folder in the
    // root when the root is on that computer, else its full folder. By the paths' texts: a path
    // of this computer is standardized ("." and ".." taken out), and a folder holds only what
    // lies below it after a "/". A file of this computer outside the root by the texts is tried
    // again with the tab's `resolved` paths, once looked up for that root, so that a file
    // reached through a link to the root lies in it; until then the texts alone decide.
    static std::string folderText(const EditorTab &tab, const std::optional<FileLocation> &root,
                                  const std::string &home);
    // The tab's tooltip, lines joined with a line feed: where the file is (on another computer
    // its name first, or "its computer"), a link it was opened through (on this computer the
    // tab's `linkTarget`, once looked up), a note when it lies outside the root (told as in
    // `folderText`), its format, a remote file's read-only reason, and unsaved edits.
    static std::string help(const EditorTab &tab, const std::optional<FileLocation> &root,
                            const std::optional<core::TextFormat> &format, bool isDirty,
                            const std::optional<std::string> &machineName,
                            const std::optional<std::string> &machineHome);
    // What a tab whose file could not be opened shows: the error's message, and under it, in a
    // smaller secondary line, why, as the open words it. Why stays as it is, a clause that may
    // begin with a computer's name ("devbox didn't answer"); only white space around it goes,
    // and white space alone shows no second line.
    struct Failure {
        std::string message;
        std::optional<std::string> reason;
        bool operator==(const Failure &) const = default;
    };
    static Failure failure(const CorvaneError &error);
};

} // namespace corvane::ui
