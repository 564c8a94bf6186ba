/*
 * Works out the texts and close-button state of an editor tab from the values passed in.
 * `folderText` and `help` both place the file by comparing path texts, trying the root first and
 * then the project of the tab's buffer. A file on another computer is compared with the root only
 * when both are on the same computer, and never with the project or home folder. `help` gathers
 * its lines from `note`, `linkTarget` and `formatLabel`, each of which returns none when it has
 * nothing to say.
 */
#include "CorvaneUI/Files/EditorTabPresentation.h"

#include "CorvaneUI/Presentation/MachineWording.h"

#include "CorvaneCore/Files/FilePathText.h"

#include "model/Unicode.h"

#include <vector>

namespace corvane::ui {

namespace {

using core::FilePathText;

std::string joined(const std::vector<std::string> &lines, const char *between) {
    std::string text;
    for (const std::string &line : lines) {
        // The separator is added only once there is text, so a single line comes back unchanged.
        if (!text.empty())
            text += between;
        text += line;
    }
    return text;
}

// Whether the path lies in the folder, by their texts.
bool lies(const std::string &path, const std::string &folder) {
    const std::optional<std::string> inside =
        FilePathText::relative(FilePathText::trimmed(path), FilePathText::trimmed(folder));
    // An empty relative path means the folder itself, which does not count as lying in it.
    return inside && !inside->empty();
}

// The note of a file outside the root; none inside it.
std::optional<std::string> note(const WorkspaceFiles::Editor &tab,
                                const std::optional<FileLocation> &root) {
    // Equal path texts on two computers are different files, so the machines must match before the
    // paths are compared.
    if (tab.location.machine) {
        if (root && root->machine == tab.location.machine && lies(tab.location.path, root->path))
            return std::nullopt;
        return std::string(EditorTabPresentation::notInProject);
    }
    if (root && !root->machine && lies(tab.url.string(), root->path))
        return std::nullopt;
    // Reached only for a local file outside the root. With a project at /w/web, a file below it is
    // said to be in "web"; a remote project is passed over.
    if (const EditorBuffer *buffer = tab.buffer())
        if (const auto &project = buffer->project; project && !project->machine)
            if (lies(tab.url.string(), project->path))
                return "This file is in " +
                       FilePathText::name(FilePathText::trimmed(project->path)) +
                       ", not in the project in front.";
    return std::string(EditorTabPresentation::notInProject);
}

// Where a remote tab's link leads, when the tab is the link its buffer was opened through.
std::optional<std::string> linkTarget(const WorkspaceFiles::Editor &tab, const EditorBuffer &buffer,
                                      const std::optional<FileLocation> &root,
                                      const std::optional<std::string> &home) {
    // A tab may show the same buffer under another path, such as the link's target; it is then not
    // the link itself and gets no link line.
    if (!buffer.opensThroughLink() ||
        FilePathText::trimmed(tab.location.path) != FilePathText::trimmed(buffer.location().path))
        return std::nullopt;
    const std::string &target = buffer.resolvedLocation().path;
    if (root && root->machine == buffer.id().machine)
        if (auto inside = FilePathText::relative(target, FilePathText::trimmed(root->path));
            inside && !inside->empty())
            return inside;
    return MachineWording::abbreviated(target, home);
}

} // namespace

EditorTabPresentation::CloseArea EditorTabPresentation::closeArea(bool hovering, bool isFront,
                                                                  bool isDirty) {
    // Hovering is tested before the unsaved state, so a dirty tab can still be closed with the
    // pointer. A dirty front tab that is not hovered shows the dot.
    if (hovering)
        return CloseArea::closeButton;
    if (isDirty)
        return CloseArea::dot;
    return isFront ? CloseArea::closeButton : CloseArea::nothing;
}

std::string EditorTabPresentation::closeHelp(bool isFront) {
    return isFront ? "Close this file (Ctrl+Shift+W in the editor)" : "Close this file";
}

std::string EditorTabPresentation::closeAccessibilityName(const std::string &name) {
    return "Close " + name;
}

std::string EditorTabPresentation::accessibilityName(const std::string &name,
                                                     const std::optional<std::string> &folder,
                                                     bool isDirty) {
    std::string label = name;
    // Presence decides, not content: the caller passes none when no folder is shown. A dirty a.cpp
    // with the folder "src/" gives "a.cpp, in src/, unsaved changes".
    if (folder)
        label += ", in " + *folder;
    if (isDirty)
        label += ", unsaved changes";
    return label;
}

std::optional<std::string> EditorTabPresentation::formatLabel(const core::TextFormat &format) {
    using Encoding = core::TextFormat::Encoding;
    using LineEnding = core::TextFormat::LineEnding;
    std::vector<std::string> parts;
    switch (format.encoding) {
    case Encoding::utf16BigEndian:
        parts.emplace_back("UTF-16 (big-endian)");
        break;
    case Encoding::utf16LittleEndian:
        parts.emplace_back("UTF-16 (little-endian)");
        break;
    case Encoding::unknown:
        parts.emplace_back("not UTF-8");
        break;
    case Encoding::utf8:
        if (format.hasByteOrderMark)
            parts.emplace_back("BOM");
        break;
    }
    if (format.lineEnding == LineEnding::crlf)
        parts.emplace_back("CRLF");
    else if (format.lineEnding == LineEnding::asFound)
        parts.emplace_back("Mixed");
    // None rather than an empty string, so that `help` adds no blank line.
    if (parts.empty())
        return std::nullopt;
    return joined(parts, " \u00B7 ");
}

std::unordered_set<std::string>
EditorTabPresentation::sharedNames(const std::vector<std::string> &names) {
    std::unordered_set<std::string> seen, shared;
    for (const std::string &name : names) {
        std::string key = unicode::lowercased(name);
        // A failed insertion means the name was met before. `insert` copies `key` here, which
        // leaves it free to be moved into `shared`. "Main.cpp", "main.cpp" and "a.h" give just
        // "main.cpp", and a third copy changes nothing.
        if (!seen.insert(key).second)
            shared.insert(std::move(key));
    }
    return shared;
}

namespace {

// The folder part of a path relative to a base, "" directly in it; none outside it.
std::optional<std::string> folderIn(const std::string &path, const std::string &base) {
    const std::optional<std::string> inside =
        FilePathText::relative(FilePathText::trimmed(path), FilePathText::trimmed(base));
    if (!inside || inside->empty())
        return std::nullopt;
    const std::string parent = FilePathText::parent(*inside);
    // A parent of "." means the file sits directly in the base. For the base /p, /p/src/a.cpp
    // gives "src" and /p/a.cpp gives "".
    return parent == "." ? std::string() : parent;
}

std::string withSlash(std::string folder) {
    // A folder already ending in "/", such as the file system's root, is kept as it is, which
    // avoids "//".
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

std::string EditorTabPresentation::folderText(const WorkspaceFiles::Editor &tab,
                                              const std::optional<FileLocation> &root,
                                              const std::string &home) {
    if (tab.location.machine) {
        // An inner miss falls through to the full folder below, just as a root on another computer
        // does.
        if (root && root->machine == tab.location.machine)
            if (auto folder = folderIn(tab.location.path, root->path))
                return folder->empty() ? "./" : *folder + "/";
        return withSlash(FilePathText::parent(FilePathText::trimmed(tab.location.path)));
    }
    const std::string path = tab.url.string();
    // The order of these attempts matters, because a root or project often lies under the home
    // folder too: with the root /home/u/web, the file /home/u/web/src/a.cpp must read "src/", not
    // "~/web/src/".
    if (root && !root->machine)
        if (auto folder = folderIn(path, root->path))
            return folder->empty() ? "./" : *folder + "/";
    if (const EditorBuffer *buffer = tab.buffer())
        if (const auto &project = buffer->project; project && !project->machine)
            if (auto folder = folderIn(path, project->path)) {
                const std::string name = FilePathText::name(FilePathText::trimmed(project->path));
                return folder->empty() ? name : name + " \u00B7 " + *folder + "/";
            }
    if (auto folder = folderIn(path, home))
        return folder->empty() ? "~/" : "~/" + *folder + "/";
    return withSlash(FilePathText::parent(FilePathText::trimmed(path)));
}

std::string EditorTabPresentation::help(const WorkspaceFiles::Editor &tab,
                                        const std::optional<FileLocation> &root,
                                        const std::optional<core::TextFormat> &format, bool isDirty,
                                        const std::optional<std::string> &machineName,
                                        const std::optional<std::string> &machineHome) {
    // The tooltip shows the lines in the order they are pushed, so the path always comes first and
    // the unsaved line last.
    std::vector<std::string> lines;
    const EditorBuffer *buffer = tab.buffer();
    if (tab.location.machine) {
        lines.push_back(machineName ? *machineName + ": " + tab.location.path : tab.location.path);
        // A tab may have no buffer; the link and read-only lines are then left out, while the
        // path, note and format lines do not depend on it here.
        if (buffer)
            if (auto target = linkTarget(tab, *buffer, root, machineHome))
                lines.push_back("\u201C" + tab.url.filename().string() + "\u201D is a link to " +
                                *target + ". Edits are saved to " + *target + ".");
    } else {
        lines.push_back(tab.url.string());
    }
    if (auto said = note(tab, root))
        lines.push_back(*said);
    if (format)
        if (auto label = formatLabel(*format))
            lines.push_back(*label);
    // The read-only reason is asked for only on a remote file, so a local tab never shows one.
    if (tab.location.machine && buffer)
        if (auto reason = buffer->readOnlyReason())
            lines.push_back(*reason);
    if (isDirty)
        lines.emplace_back(unsavedLine);
    return joined(lines, "\n");
}

} // namespace corvane::ui
