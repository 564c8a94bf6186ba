// Symbolic links of this computer shown in editor tabs: where a tab's file leads when it is
// itself a link, looked up off the main thread and kept in the tab for its tooltip.
#include "CorvaneUI/Files/WorkspaceFiles.h"

#include "CorvaneCore/Files/SymbolicLink.h"

#include <QDir>

namespace corvane::ui {

void WorkspaceFiles::lookUpLink(const Editor &tab) {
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

QCoro::Task<> WorkspaceFiles::findLink(QPointer<WorkspaceFiles> self, Background *background,
                                       Uuid id, FileLocation file,
                                       std::optional<std::filesystem::path> root) {
    const std::filesystem::path home = QDir::homePath().toStdString();
    // lstat waits on a hung mount: never on the main thread.
    std::function<std::optional<std::string>()> look = [path = file.path, root, home] {
        return core::SymbolicLink::target(path, root, home);
    };
    std::optional<std::string> target;
    try {
        target = co_await offMain(*background, look);
    } catch (const std::exception &) {
        co_return; // nothing known: the tooltip goes without the line
    }
    if (!self)
        co_return;
    const std::optional<FileKey> group = self->key(id);
    const Editor *tab = group ? self->editors_.at(*group).find(id) : nullptr;
    // A tab whose file moved meanwhile has a newer look-up of its own.
    if (!tab || tab->location != file || tab->linkTarget == target)
        co_return;
    self->editGroup(*group, [&](Tabs &tabs) {
        if (Editor *editor = tabs.find(id))
            editor->linkTarget = target;
    });
}

} // namespace corvane::ui
