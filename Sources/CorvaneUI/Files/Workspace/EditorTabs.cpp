// Editor tabs: opening files into tabs of the root's group, loading them, bringing them forward
// and closing them.
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include "CorvaneUI/Files/Buffers/BufferStore.h"
#include "CorvaneUI/Files/FileServices.h"

#include <algorithm>

namespace corvane::ui {

namespace {

bool takesKeyboard(const EditorTab::Content &content) {
    return std::holds_alternative<std::shared_ptr<EditorBuffer>>(content) ||
           std::holds_alternative<EditorTab::Loading>(content);
}

} // namespace

std::vector<EditorTab> WorkspaceFiles::tabList() const {
    const Tabs *group = tabs();
    return group ? group->files : std::vector<Editor>{};
}

std::vector<std::shared_ptr<EditorBuffer>> WorkspaceFiles::shownBuffers() const {
    std::vector<std::shared_ptr<EditorBuffer>> shown;
    for (const auto &[key, group] : editors_)
        for (const Editor &tab : group.files)
            if (const auto *buffer = std::get_if<std::shared_ptr<EditorBuffer>>(&tab.content))
                shown.push_back(*buffer);
    return shown;
}

std::optional<FileKey> WorkspaceFiles::key(const Uuid &tab) const {
    for (const auto &[key, group] : editors_)
        if (group.find(tab))
            return key;
    return std::nullopt;
}

std::optional<std::pair<FileKey, Uuid>> WorkspaceFiles::tab(const EditorBuffer &buffer) const {
    auto showing = [&](const Tabs &group) -> std::optional<Uuid> {
        for (const Editor &tab : group.files)
            if (tab.buffer() == &buffer)
                return tab.id;
        return std::nullopt;
    };
    if (std::optional<FileKey> root = root_->key())
        if (auto found = editors_.find(*root); found != editors_.end())
            if (std::optional<Uuid> id = showing(found->second))
                return std::pair(*root, *id);
    for (const auto &[key, group] : editors_)
        if (std::optional<Uuid> id = showing(group))
            return std::pair(key, *id);
    return std::nullopt;
}

void WorkspaceFiles::editGroup(const FileKey &key, const std::function<void(Tabs &)> &edit) {
    mutate(
        editors_, [&](auto &groups) { edit(groups[key]); }, &WorkspaceFiles::editorsChanged);
}

void WorkspaceFiles::showSource(Uuid tab) {
    const std::optional<FileKey> group = key(tab);
    if (!group)
        return;
    const Editor *editor = editors_.at(*group).find(tab);
    if (!editor || !editor->showsPreview)
        return;
    // The caller moves the source itself: the preview's place is forgotten, not carried over.
    previewScrolls.erase(tab);
    editGroup(*group, [&](Tabs &tabs) { tabs.find(tab)->showsPreview = false; });
    stateChanged();
}

void WorkspaceFiles::bringForward(Uuid id, FileKey group, bool keepingKeyboard) {
    auto found = editors_.find(group);
    if (found == editors_.end() || !found->second.find(id) || found->second.selected == id)
        return;
    const bool current = root_->key() == group;
    const bool hadKeyboard = current && editorHoldsKeyboard_;
    editGroup(group, [&](Tabs &tabs) { tabs.select(id); });
    if (current) {
        if (const Editor *front = editors_.at(group).front()) {
            finders_->setGoToLineVisible(false);
            if (finders_->lineRequest() && finders_->lineRequest()->editor != id)
                finders_->dropLineRequest();
            if (comparing_ && comparing_.get() != front->buffer())
                setComparing(nullptr);
            if (takesKeyboard(front->content)) {
                if (hadKeyboard && keepingKeyboard)
                    setWantsEditorFocus(true);
            } else {
                setWantsEditorFocus(false);
                if (hadKeyboard && keepingKeyboard && onFocusTerminal)
                    onFocusTerminal();
            }
        }
    }
    readIfUnread(id);
    stateChanged();
}

void WorkspaceFiles::readIfUnread(Uuid id) {
    if (!unread.erase(id))
        return;
    const std::optional<FileKey> group = key(id);
    if (const Editor *editor = group ? editors_.at(*group).find(id) : nullptr)
        load(*editor, false);
}

void WorkspaceFiles::removeTab(Uuid id, FileKey group, bool discarding) {
    auto found = editors_.find(group);
    if (found == editors_.end())
        return;
    const Editor *editor = found->second.find(id);
    if (!editor)
        return;
    const bool wasFront = root_->key() == group && found->second.selected == id;
    const bool hadKeyboard = wasFront && editorHoldsKeyboard_;
    if (comparing_ && comparing_.get() == editor->buffer())
        setComparing(nullptr);
    if (onDropPage)
        onDropPage(id);
    if (const auto *buffer = std::get_if<std::shared_ptr<EditorBuffer>>(&editor->content);
        buffer && services_) {
        const std::shared_ptr<EditorBuffer> held = *buffer;
        if (discarding)
            services_->buffers().discard(held, id);
        else
            services_->buffers().release(held, id);
    }
    finders_->dropLineRequestFor(id);
    places.erase(id);
    previewStarts.erase(id);
    previewScrolls.erase(id);
    unread.erase(id);
    editGroup(group, [&](Tabs &tabs) { tabs.remove(id); });
    if (wasFront)
        finders_->setGoToLineVisible(false);
    if (editors_.at(group).files.empty()) {
        mutate(
            editors_, [&](auto &groups) { groups.erase(group); }, &WorkspaceFiles::editorsChanged);
        stateChanged();
        if (wasFront && onFocusTerminal)
            onFocusTerminal();
        return;
    }
    const Editor *front = editors_.at(group).front();
    if (wasFront && front) {
        readIfUnread(front->id);
        front = editors_.at(group).front();
        if (front && !takesKeyboard(front->content))
            setWantsEditorFocus(false);
    }
    stateChanged();
    if (hadKeyboard) {
        if (front && takesKeyboard(front->content))
            setWantsEditorFocus(true);
        else if (onFocusTerminal)
            onFocusTerminal();
    }
}

void WorkspaceFiles::closeTab(Uuid id) {
    const std::optional<FileKey> group = root_->key();
    const Tabs *current = tabs();
    const Editor *editor = current ? current->find(id) : nullptr;
    if (!editor)
        return;
    if (const auto *buffer = std::get_if<std::shared_ptr<EditorBuffer>>(&editor->content)) {
        std::shared_ptr<EditorBuffer> held = *buffer;
        if (held->isDirty() && services_ && !services_->buffers().isHeldElsewhere(held, id)) {
            bringForward(id, *group, true);
            setAlert(Alert{Alert::CloseUnsaved{held}});
            return;
        }
    }
    removeTab(id, *group, false);
}

void WorkspaceFiles::closeEditor() {
    if (const Editor *front = frontEditor())
        closeTab(front->id);
}

void WorkspaceFiles::closeEditorDiscarding(const EditorBuffer &buffer) {
    if (auto found = tab(buffer))
        removeTab(found->second, found->first, true);
}

bool WorkspaceFiles::closesWithoutQuestion(const Editor &tab) const {
    EditorBuffer *buffer = tab.buffer();
    if (!buffer || !buffer->isDirty() || !services_)
        return true;
    return services_->buffers().isHeldElsewhere(buffer->shared_from_this(), tab.id);
}

void WorkspaceFiles::closeOtherTabs(Uuid id) {
    const Tabs *current = tabs();
    if (!current || !current->find(id))
        return;
    const Tabs copy = *current;
    const FileKey group = *root_->key();
    bringForward(id, group, true);
    for (const Editor &tab : copy.files)
        if (tab.id != id && closesWithoutQuestion(tab))
            removeTab(tab.id, group, false);
}

bool WorkspaceFiles::canCloseOtherTabs(const Uuid &id) const {
    const Tabs *current = tabs();
    if (!current)
        return false;
    return std::any_of(current->files.begin(), current->files.end(), [&](const Editor &tab) {
        return tab.id != id && closesWithoutQuestion(tab);
    });
}

void WorkspaceFiles::selectTab(Uuid id, bool focus) {
    const Tabs *current = tabs();
    const Editor *editor = current ? current->find(id) : nullptr;
    if (!editor)
        return;
    const bool canTake = takesKeyboard(editor->content);
    bringForward(id, *root_->key(), focus);
    if (focus && canTake)
        setWantsEditorFocus(true);
}

void WorkspaceFiles::moveTab(Uuid id, Uuid target) {
    const Tabs *current = tabs();
    if (!current || id == target || !current->find(id) || !current->find(target))
        return;
    editGroup(*root_->key(), [&](Tabs &tabs) { tabs.move(id, target); });
    stateChanged();
}

// ---- Opening ----

void WorkspaceFiles::open(const FileLocation &file,
                          const std::optional<core::TextLocation> &location, bool focus) {
    openRequest_ = OpenRequest{file, location, focus};
    if (!services_ || !root_->location())
        return;
    services_->noteOpened(file);
    openTab(file, location, focus);
}

void WorkspaceFiles::openTab(const FileLocation &file,
                             const std::optional<core::TextLocation> &location, bool focus) {
    const std::optional<FileKey> group = root_->key();
    if (!group)
        return;
    const FileKey fileKey = EditorTab::keyFor(file);
    if (const Tabs *current = tabs()) {
        const Editor *shown = current->find(fileKey);
        if (shown && shown->isFailure()) {
            Editor fresh{Uuid::random(),       file,  std::filesystem::path(file.path),
                         EditorTab::Loading{}, false, fileKey};
            const Uuid old = shown->id;
            editGroup(*group, [&](Tabs &tabs) {
                tabs.replace(old, fresh);
                tabs.select(fresh.id);
            });
            starting(fresh, location, focus);
            load(fresh, focus);
            return;
        }
        if (shown) {
            const Uuid id = shown->id;
            bringForward(id, *group, true);
            if (location)
                finders_->requestLine(id, *location);
            const Editor *now = tabs()->find(id);
            if (focus && now && takesKeyboard(now->content))
                setWantsEditorFocus(true);
            return;
        }
    }
    Editor tab{Uuid::random(),       file,  std::filesystem::path(file.path),
               EditorTab::Loading{}, false, fileKey};
    editGroup(*group, [&](Tabs &tabs) {
        tabs.files.push_back(tab);
        tabs.select(tab.id);
    });
    if (countUsage) {
        countUsage(UsageWeek::Used{UsageWeek::Feature::editor});
        if (file.machine)
            countUsage(UsageWeek::Used{UsageWeek::Feature::remote});
    }
    starting(tab, location, focus);
    load(tab, focus);
}

void WorkspaceFiles::starting(const Editor &tab, const std::optional<core::TextLocation> &location,
                              bool focus) {
    finders_->setGoToLineVisible(false);
    if (comparing_ && comparing_.get() != tab.buffer())
        setComparing(nullptr);
    if (location)
        finders_->requestLine(tab.id, *location);
    else
        finders_->dropLineRequest();
    if (!focus)
        setWantsEditorFocus(false);
    stateChanged();
}

void WorkspaceFiles::load(const Editor &tab, bool focus) {
    lookUpLink(tab);
    ui::detach(
        loadTab(QPointer<WorkspaceFiles>(this), tab.id, tab.location, root_->location(), focus),
        "loading an editor tab");
}

QCoro::Task<> WorkspaceFiles::loadTab(QPointer<WorkspaceFiles> self, Uuid id, FileLocation file,
                                      std::optional<FileLocation> root, bool focus) {
    if (!self || !self->services_)
        co_return;
    BufferStore &store = self->services_->buffers();
    QPointer<BufferStore> storeAlive(&store);
    // The root is the project of a file on its own computer.
    const std::optional<FileLocation> project =
        root && root->machine == file.machine ? root : std::nullopt;
    BufferStore::OpenedFile opened = co_await store.open(file, id, project);
    const BufferStore::Buffer *buffer = opened.buffer();
    if (!self) {
        if (buffer && storeAlive)
            storeAlive->release(*buffer, id);
        co_return;
    }
    const std::optional<FileKey> group = self->key(id);
    const Editor *tab = group ? self->editors_.at(*group).find(id) : nullptr;
    if (!tab || tab->location != file) {
        if (buffer)
            store.release(*buffer, id);
        if (tab)
            self->load(*tab, focus);
        co_return;
    }
    const bool inFront = self->root_->key() == group && self->editors_.at(*group).selected == id;
    if (buffer) {
        const BufferStore::Buffer held = *buffer;
        if (self->dropDuplicate(id, held, *group, focus && inFront))
            co_return;
        self->editGroup(*group, [&](Tabs &tabs) {
            Editor *editor = tabs.find(id);
            editor->content = held;
            // The buffer's key is the file's identity, links resolved.
            editor->fileKey = held->id();
        });
        if (focus && inFront)
            self->setWantsEditorFocus(true);
        co_return;
    }
    EditorTab::Content content;
    if (const auto *card = std::get_if<FileCard>(&opened.value))
        content = *card;
    else
        content = std::get<CorvaneError>(opened.value);
    self->editGroup(*group, [&](Tabs &tabs) { tabs.find(id)->content = content; });
    self->finders_->dropLineRequestFor(id);
    if (inFront)
        self->setWantsEditorFocus(false);
}

bool WorkspaceFiles::dropDuplicate(Uuid id, const std::shared_ptr<EditorBuffer> &buffer,
                                   const FileKey &group, bool focus) {
    auto found = editors_.find(group);
    if (found == editors_.end())
        return false;
    const Editor *other = nullptr;
    for (const Editor &tab : found->second.files)
        if (tab.id != id && tab.buffer() == buffer.get()) {
            other = &tab;
            break;
        }
    if (!other)
        return false;
    const Uuid keep = other->id;
    services_->buffers().release(buffer, id);
    std::optional<core::TextLocation> carried;
    if (finders_->lineRequest() && finders_->lineRequest()->editor == id)
        carried = finders_->lineRequest()->location;
    if (found->second.selected == id)
        bringForward(keep, group, true);
    removeTab(id, group, false);
    if (carried)
        finders_->requestLine(keep, *carried);
    if (focus)
        setWantsEditorFocus(true);
    return true;
}

void WorkspaceFiles::openUnsaved(const EditorBuffer &buffer) {
    open(buffer.machine() ? buffer.location() : FileLocation{std::nullopt, buffer.url().string()},
         std::nullopt, true);
}

bool WorkspaceFiles::isOnRootsFileSystem(const Editor &tab) const {
    const auto &root = root_->location();
    if (!root)
        return !tab.machine();
    return tab.machine() == root->machine;
}

} // namespace corvane::ui
