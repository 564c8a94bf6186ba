// Symbolic links of this computer shown in editor tabs: where a tab's file leads when it is
// itself a link, and where the file and its group's root lie with their links resolved, looked
// up off the main thread and kept in the tab for its tooltip and folder.
#include "CorvaneUI/Files/Workspace/EditorTabs.h"
#include "CorvaneUI/Kit/MainTask.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/Files/SymbolicLink.h"

#include <QDir>

namespace corvane::ui {

namespace {

// What one look-up finds out about a tab's file.
struct Found {
    std::optional<std::string> target;
    std::optional<EditorTab::Resolved> resolved;
};

} // namespace

void EditorTabs::lookUpLink(const Editor &tab) {
    // A file of another computer says through its buffer whether it was opened through a link.
    if (tab.location.machine || !background_)
        return;
    // The link is worded from the root of the tab's group, as the tooltip shows it there.
    std::optional<std::filesystem::path> root;
    if (const std::optional<FileKey> group = key(tab.id); group && !group->machine)
        root = std::filesystem::path(group->path);
    detach(findLink(this, background_, tab.id, tab.location, std::move(root)),
           "looking up an editor tab's link");
}

QCoro::Task<> EditorTabs::findLink(QPointer<EditorTabs> self, Background *background, Uuid id,
                                   FileLocation file, std::optional<std::filesystem::path> root) {
    const std::filesystem::path home = QDir::homePath().toStdString();
    // lstat and realpath wait on a hung mount: never on the main thread.
    std::function<Found()> look = [path = file.path, root, home] {
        Found found{core::SymbolicLink::target(path, root, home), std::nullopt};
        if (root)
            found.resolved =
                Editor::Resolved{core::FilePaths::key(core::FilePaths::resolved(path)),
                                 core::FilePathText::trimmed(root->string()),
                                 core::FilePaths::key(core::FilePaths::canonicalDirectory(*root))};
        return found;
    };
    Found found;
    try {
        found = co_await offMain(*background, look);
    } catch (const std::exception &) {
        co_return; // nothing known: the tab goes by its paths' texts alone
    }
    if (!self)
        co_return;
    const std::optional<FileKey> group = self->key(id);
    const Editor *tab = group ? self->editors_.at(*group).find(id) : nullptr;
    // A tab whose file moved meanwhile has a newer look-up of its own.
    if (!tab || tab->location != file ||
        (tab->linkTarget == found.target && tab->resolved == found.resolved))
        co_return;
    self->editGroup(*group, [&](Tabs &tabs) {
        if (Editor *editor = tabs.find(id)) {
            editor->linkTarget = found.target;
            editor->resolved = found.resolved;
        }
    });
}

} // namespace corvane::ui
