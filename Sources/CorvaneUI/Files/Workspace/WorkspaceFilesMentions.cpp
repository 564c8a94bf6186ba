#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/Editor/EditorTab.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Tree/FileTreeModel.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/FilePaths.h"
#include "model/Unicode.h"

#include <QPointer>

#include <algorithm>
#include <cctype>

namespace corvane::ui {

namespace {

// Quoted when it holds blanks, with "@" before it for the agent that takes file mentions so.
// Inside the quotes a quote or a backslash of the name is escaped, so that no name ends the
// quote early and lets the rest of it reach the prompt as words of its own.
std::string written(std::string text, ProviderID provider) {
    if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); })) {
        std::string quoted = "\"";
        for (const char c : text) {
            if (c == '"' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        text = quoted + "\"";
    }
    return provider == ProviderID::claudeCode ? "@" + text : text;
}

// The path of `file` inside `folder`; none outside it, and none for the folder itself, which is
// never written as an empty relative path.
std::optional<std::string> inside(const std::filesystem::path &file,
                                  const std::filesystem::path &folder) {
    const std::filesystem::path relative = file.lexically_relative(folder);
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return std::nullopt;
    return relative.string();
}

// A file of this computer with the same file and working folder with their links resolved.
struct LocalFile {
    std::filesystem::path path;
    std::optional<std::filesystem::path> resolved;
};

// A file of this computer as the agent reads it: relative to the working folder when inside it,
// as written or else with links resolved on both sides; else its absolute path.
std::string localMention(const LocalFile &file, const std::filesystem::path &folder,
                         const std::optional<std::filesystem::path> &resolvedFolder,
                         ProviderID provider) {
    std::optional<std::string> text = inside(file.path, folder);
    if (!text && file.resolved && resolvedFolder)
        text = inside(*file.resolved, *resolvedFolder);
    return written(text.value_or(file.path.string()), provider);
}

// A file of another computer: its path, else the path its link leads to, relative to the working
// folder when either lies inside it; else its own path.
std::string remoteMention(const std::string &path, const std::optional<std::string> &resolved,
                          const std::string &folder, ProviderID provider) {
    for (const std::optional<std::string> &candidate : {std::optional(path), resolved}) {
        if (!candidate)
            continue;
        const auto relative = core::FilePathText::relative(*candidate, folder);
        if (relative && !relative->empty())
            return written(*relative, provider);
    }
    return written(core::FilePathText::trimmed(path), provider);
}

// A control character in a name (C0, DEL or C1) would reach the agent's prompt as a key: a line
// break there submits the prompt before the user meant to.
bool holdsControl(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (byte == 0xC2 && at + 1 < text.size() &&
            static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[at + 1]) <= 0x9F)
            return true;
    }
    return false;
}

} // namespace

// The panel's listing of the entry, else the file's open buffer, knows where its link leads.
std::optional<std::string> WorkspaceFiles::resolvedPath(const std::string &path) const {
    const auto &root = root_->location();
    if (!root || !root->machine)
        return std::nullopt;
    if (tree_)
        if (const FileTreeModel::Node node = tree_->loadedNode(path);
            node && node->machine == root->machine) {
            if (!node->entry.isSymbolicLink)
                return std::nullopt;
            return node->resolvedPath ? *node->resolvedPath : node->resolvedKey().path;
        }
    if (services_)
        for (const auto &[key, buffer] : services_->buffers().buffers())
            if (key.machine == root->machine && buffer->location().path == path)
                return buffer->resolvedLocation().path;
    return std::nullopt;
}

QCoro::Task<bool> WorkspaceFiles::mention(std::vector<std::filesystem::path> files) {
    if (files.empty() || !hooks_.mentionTarget)
        co_return false;
    const std::optional<MentionTarget> target = hooks_.mentionTarget();
    if (!target || !target->type)
        co_return false;
    for (const auto &file : files)
        if (holdsControl(file.string())) {
            setAlert(Alert{Alert::Failed{CorvaneError::fileNotMentioned(
                file, "Its name has a line break or another control character in it, which "
                      "the agent would take as a key.")}});
            co_return false;
        }
    // The agent reads its prompt as UTF-8 text: a name of other bytes would be typed with
    // replacement characters in them, naming another file, or none.
    for (const auto &file : files)
        if (!unicode::isValidUtf8(file.string())) {
            setAlert(Alert{Alert::Failed{CorvaneError::fileNotMentioned(
                file, "Its name is not UTF-8 text, and the agent would read another name.")}});
            co_return false;
        }
    std::string text;
    if (!target->machine) {
        const std::filesystem::path folder = target->workingDirectory.lexically_normal();
        std::vector<LocalFile> local;
        bool outside = false;
        for (const auto &file : files) {
            local.push_back({file.lexically_normal(), std::nullopt});
            outside = outside || !inside(local.back().path, folder);
        }
        // A file outside the folder as written may lie inside it through a link: only the disk
        // can tell, and a hung mount must not hold the window.
        std::optional<std::filesystem::path> resolvedFolder;
        if (outside && background_) {
            QPointer<WorkspaceFiles> self(this);
            auto resolve = [local, folder] {
                std::pair resolved{local, core::FilePaths::canonicalDirectory(folder)};
                for (LocalFile &file : resolved.first)
                    file.resolved = core::FilePaths::resolved(file.path);
                return resolved;
            };
            auto resolved = co_await offMain(*background_, std::move(resolve));
            if (!self)
                co_return false;
            local = std::move(resolved.first);
            resolvedFolder = std::move(resolved.second);
        }
        for (const LocalFile &file : local)
            text += localMention(file, folder, resolvedFolder, target->provider) + " ";
    } else {
        // The files are paths of the root's computer: only a session there can read them.
        const auto &root = root_->location();
        if (!root || root->machine != target->machine)
            co_return false;
        const std::string folder = core::FilePaths::key(target->workingDirectory);
        for (const auto &file : files) {
            const std::string path = core::FilePaths::key(file);
            text += remoteMention(path, resolvedPath(path), folder, target->provider) + " ";
        }
    }
    if (!target->type(text))
        co_return false;
    focusTerminal();
    co_return true;
}

bool WorkspaceFiles::canMention() const {
    return hooks_.mentionTarget && hooks_.mentionTarget().has_value();
}

std::vector<std::filesystem::path> WorkspaceFiles::filesToMention(bool panelHasKeyboard) const {
    if (panelHasKeyboard)
        return isPanelVisible() ? panelSelectedFiles() : std::vector<std::filesystem::path>{};
    const Editor *editor = editorTabs_->frontEditor();
    if (!editor || !editorTabs_->isOnRootsFileSystem(*editor) || editor->hasFailed())
        return {};
    return {editor->url};
}

QCoro::Task<bool> WorkspaceFiles::mentionFromMenu() {
    return mention(filesToMention(panelHasKeyboard()));
}

} // namespace corvane::ui
