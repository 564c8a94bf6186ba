// Files dropped on an editor tab (from the file manager, or another tab dragged out): they open
// beside that tab, the last of them in front with the keyboard.
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Workspace/EditorTabs.h"
#include "CorvaneUI/Files/Workspace/WorkspaceRoot.h"
#include "CorvaneUI/Kit/MainTask.h"

#include "CorvaneCore/Files/FilePaths.h"

#include <system_error>

namespace corvane::ui {

bool EditorTabs::takesDroppedFiles() const {
    return root_.location() && !root_.location()->machine && services_;
}

QCoro::Task<bool> EditorTabs::dropFiles(std::vector<std::filesystem::path> urls, Uuid target) {
    QPointer<EditorTabs> self(this);
    if (!takesDroppedFiles() || urls.empty())
        co_return false;
    const std::optional<FileKey> group = root_.key();
    struct Kept {
        std::filesystem::path url;
        FileKey key;
    };
    // Both questions look at the disk: a folder is no file to open, and a link opens as the
    // file it leads to.
    auto look = [urls = std::move(urls)] {
        std::vector<Kept> kept;
        for (const std::filesystem::path &url : urls) {
            std::error_code error;
            if (std::filesystem::is_directory(url, error))
                continue;
            kept.push_back(
                {url, FileKey{std::nullopt, core::FilePaths::key(core::FilePaths::resolved(url))}});
        }
        return kept;
    };
    const std::vector<Kept> kept = co_await offMain(*services_->fileSystems().background, look);
    if (!self || kept.empty() || self->root_.key() != group)
        co_return false;
    const auto shown = [self](const Kept &one) -> const Editor * {
        const Tabs *tabs = self->tabs();
        return tabs ? tabs->find(one.key) : nullptr;
    };
    for (const Kept &one : kept) {
        if (!shown(one))
            self->open(FileLocation{std::nullopt, one.url.string()}, std::nullopt, false);
        if (const Editor *tab = shown(one))
            self->moveTab(tab->id, target);
    }
    if (const Editor *last = shown(kept.back()))
        self->selectTab(last->id, true);
    co_return true;
}

} // namespace corvane::ui
