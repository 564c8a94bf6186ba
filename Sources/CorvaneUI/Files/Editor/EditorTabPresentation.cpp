#include "CorvaneUI/Files/Editor/EditorTabPresentation.h"

#include "CorvaneUI/Presentation/MachineWording.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/SymbolicLink.h"

#include "model/Unicode.h"

#include <filesystem>
#include <vector>

namespace corvane::ui {

namespace {

using core::FilePathText;

std::string joined(const std::vector<std::string> &lines, const char *between) {
    std::string text;
    for (const std::string &line : lines) {
        if (!text.empty())
            text += between;
        text += line;
    }
    return text;
}

// A path of this computer with "." and ".." taken out by its text alone: links are not
// resolved, which would ask the disk.
std::string standardized(const std::string &path) {
    const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    return FilePathText::trimmed(normal.empty() ? path : normal.string());
}

// The path of a tab's file as its place is worked out from: on this computer standardized, on
// another as it was asked for.
std::string placed(const EditorTab &tab) {
    return tab.location.machine ? FilePathText::trimmed(tab.location.path)
                                : standardized(tab.url.string());
}
std::string placed(const FileLocation &folder) {
    return folder.machine ? FilePathText::trimmed(folder.path) : standardized(folder.path);
}

// Where the path lies below the folder, by their texts; none outside it and for the folder
// itself. Separator-aware: /p/ab is not inside /p/a.
std::optional<std::string> below(const std::string &path, const std::string &folder) {
    std::optional<std::string> inside = FilePathText::relative(path, folder);
    if (!inside || inside->empty())
        return std::nullopt;
    return inside;
}

// The folder part of a path relative to a base, "" directly in it; none outside it.
std::optional<std::string> folderIn(const std::string &path, const std::string &base) {
    const std::optional<std::string> inside = below(path, base);
    if (!inside)
        return std::nullopt;
    const std::string parent = FilePathText::parent(*inside);
    return parent == "." ? std::string() : parent;
}

// The folder of the tab's file in the root, "" directly in it; none outside it or on another
// computer than the root's. A file of this computer that is outside by the texts is tried again
// with the file resolved and the root canonical, once the tab's look-up has found them for this
// root: a file reached through a link to the root lies in it.
std::optional<std::string> folderInRoot(const EditorTab &tab,
                                        const std::optional<FileLocation> &root) {
    if (!root || root->machine != tab.location.machine)
        return std::nullopt;
    if (auto folder = folderIn(placed(tab), placed(*root)))
        return folder;
    if (const auto &resolved = tab.resolved;
        resolved && !tab.location.machine && resolved->root == FilePathText::trimmed(root->path))
        return folderIn(resolved->file, resolved->canonicalRoot);
    return std::nullopt;
}

// The note of a file outside the root; none inside it.
std::optional<std::string> note(const EditorTab &tab, const std::optional<FileLocation> &root) {
    if (folderInRoot(tab, root))
        return std::nullopt;
    if (tab.location.machine)
        return std::string(EditorTabPresentation::notInProject);
    const std::string path = placed(tab);
    if (const EditorBuffer *buffer = tab.buffer())
        if (const auto &project = buffer->project(); project && !project->machine)
            if (below(path, placed(*project)))
                return "This file is in " + FilePathText::name(placed(*project)) +
                       ", not in the project in front.";
    return std::string(EditorTabPresentation::notInProject);
}

// Where a remote tab's link leads, when the tab is the link its buffer was opened through.
std::optional<std::string> linkTarget(const EditorTab &tab, const EditorBuffer &buffer,
                                      const std::optional<FileLocation> &root,
                                      const std::optional<std::string> &home) {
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
    if (parts.empty())
        return std::nullopt;
    return joined(parts, " \u00B7 ");
}

std::unordered_set<std::string>
EditorTabPresentation::sharedNames(const std::vector<std::string> &names) {
    std::unordered_set<std::string> seen, shared;
    for (const std::string &name : names) {
        std::string key = unicode::lowercased(name);
        if (!seen.insert(key).second)
            shared.insert(std::move(key));
    }
    return shared;
}

namespace {

std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

std::string EditorTabPresentation::folderText(const EditorTab &tab,
                                              const std::optional<FileLocation> &root,
                                              const std::string &home) {
    if (auto folder = folderInRoot(tab, root))
        return folder->empty() ? "./" : *folder + "/";
    const std::string path = placed(tab);
    if (tab.location.machine)
        return withSlash(FilePathText::parent(path));
    if (const EditorBuffer *buffer = tab.buffer())
        if (const auto &project = buffer->project(); project && !project->machine)
            if (auto folder = folderIn(path, placed(*project))) {
                const std::string name = FilePathText::name(placed(*project));
                return folder->empty() ? name : name + " \u00B7 " + *folder + "/";
            }
    if (auto folder = folderIn(path, standardized(home)))
        return folder->empty() ? "~/" : "~/" + *folder + "/";
    return withSlash(FilePathText::parent(path));
}

std::string EditorTabPresentation::help(const EditorTab &tab,
                                        const std::optional<FileLocation> &root,
                                        const std::optional<core::TextFormat> &format, bool isDirty,
                                        const std::optional<std::string> &machineName,
                                        const std::optional<std::string> &machineHome) {
    std::vector<std::string> lines;
    const EditorBuffer *buffer = tab.buffer();
    if (tab.location.machine) {
        lines.push_back(machineName ? *machineName + ": " + tab.location.path : tab.location.path);
        if (buffer)
            if (auto target = linkTarget(tab, *buffer, root, machineHome))
                lines.push_back(core::SymbolicLink::help(tab.url.filename().string(), *target));
    } else {
        lines.push_back(tab.url.string());
        if (tab.linkTarget)
            lines.push_back(core::SymbolicLink::help(tab.url.filename().string(), *tab.linkTarget));
    }
    if (auto said = note(tab, root))
        lines.push_back(*said);
    if (format)
        if (auto label = formatLabel(*format))
            lines.push_back(*label);
    if (tab.location.machine && buffer)
        if (auto reason = buffer->readOnlyReason())
            lines.push_back(*reason);
    if (isDirty)
        lines.emplace_back(unsavedLine);
    return joined(lines, "\n");
}

EditorTabPresentation::Failure EditorTabPresentation::failure(const CorvaneError &error) {
    Failure failure{error.userMessage(), std::nullopt};
    std::string why = unicode::trimmingWhitespace(error.underlyingDescription().value_or(""));
    if (!why.empty())
        failure.reason = std::move(why);
    return failure;
}

} // namespace corvane::ui
