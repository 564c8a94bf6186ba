// Editor tabs: opening files into tabs of the root's group, loading them, bringing them forward
// and closing them; and the tabs following what changes under them (a restore, entries removed
// or moved, computers coming and going).
#include "CorvaneUI/Files/Workspace/EditorTabs.h"

#include "CorvaneUI/Files/Buffers/BufferStore.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFinders.h"
#include "CorvaneUI/Files/Workspace/WorkspaceRoot.h"
#include "CorvaneUI/Kit/MainTask.h"

#include "CorvaneCore/Files/FilePathText.h"

#include <algorithm>

namespace corvane::ui {

namespace {

// Text takes the keyboard, a card or a failure does not. Loading counts too, so focus can wait on
// a file still being read; `loadTab` withdraws it if a card or an error arrives.
bool takesKeyboard(const EditorTab::Content &content) {
    return std::holds_alternative<std::shared_ptr<EditorBuffer>>(content) ||
           std::holds_alternative<EditorTab::Loading>(content);
}

} // namespace

EditorTabs::EditorTabs(const WorkspaceRoot &root, WorkspaceFinders &finders, FileServices *services,
                       Background *background, Workspace workspace)
    : root_(root), finders_(finders), services_(services),
      store_(services ? &services->buffers() : nullptr), background_(background),
      workspace_(std::move(workspace)) {
    if (store_)
        connect(store_.data(), &BufferStore::cardFileChanged, this,
                [this](Uuid holder) { readCardAgain(holder); });
}

// `loadTab` follows cards in the store under tab ids, so each id is unfollowed here, whatever its
// tab shows.
EditorTabs::~EditorTabs() {
    if (!store_)
        return;
    for (const auto &[key, group] : editors_)
        for (const Editor &tab : group.files)
            store_->unfollowCard(tab.id);
}

bool EditorTabs::editorHoldsKeyboard() const {
    return workspace_.editorHoldsKeyboard && workspace_.editorHoldsKeyboard();
}

void EditorTabs::wantEditorFocus(bool wants) {
    if (workspace_.wantEditorFocus)
        workspace_.wantEditorFocus(wants);
}

void EditorTabs::focusTerminal() {
    if (workspace_.focusTerminal)
        workspace_.focusTerminal();
}

void EditorTabs::ask(Alert alert) {
    if (workspace_.ask)
        workspace_.ask(std::move(alert));
}

void EditorTabs::stateChanged() {
    if (workspace_.stateChanged)
        workspace_.stateChanged();
}

// Null without a root and also for a root with no tabs, since `removeTab` erases a group with its
// last tab. The pointer leads into `editors_`: look it up again after any call that edits the
// groups.
const EditorTabGroup *EditorTabs::tabs() const {
    const std::optional<FileKey> key = root_.key();
    if (!key)
        return nullptr;
    const auto &groups = editors();
    auto found = groups.find(*key);
    return found == groups.end() ? nullptr : &found->second;
}

const EditorTab *EditorTabs::frontEditor() const {
    const Tabs *group = tabs();
    return group ? group->front() : nullptr;
}

std::vector<EditorTab> EditorTabs::tabList() const {
    const Tabs *group = tabs();
    return group ? group->files : std::vector<Editor>{};
}

// Covers the groups of every root, not just the current one. A buffer shown in two groups is
// listed twice.
std::vector<std::shared_ptr<EditorBuffer>> EditorTabs::shownBuffers() const {
    std::vector<std::shared_ptr<EditorBuffer>> shown;
    for (const auto &[key, group] : editors_)
        for (const Editor &tab : group.files)
            if (const auto *buffer = std::get_if<std::shared_ptr<EditorBuffer>>(&tab.content))
                shown.push_back(*buffer);
    return shown;
}

std::optional<FileKey> EditorTabs::key(const Uuid &tab) const {
    for (const auto &[key, group] : editors_)
        if (group.find(tab))
            return key;
    return std::nullopt;
}

// The current root's group is searched first, so a buffer open under two roots resolves to the tab
// of the root in front.
std::optional<std::pair<FileKey, Uuid>> EditorTabs::tab(const EditorBuffer &buffer) const {
    auto showing = [&](const Tabs &group) -> std::optional<Uuid> {
        for (const Editor &tab : group.files)
            if (tab.buffer() == &buffer)
                return tab.id;
        return std::nullopt;
    };
    if (std::optional<FileKey> root = root_.key())
        if (auto found = editors_.find(*root); found != editors_.end())
            if (std::optional<Uuid> id = showing(found->second))
                return std::pair(*root, *id);
    for (const auto &[key, group] : editors_)
        if (std::optional<Uuid> id = showing(group))
            return std::pair(key, *id);
    return std::nullopt;
}

// Creates the group when the key has none, so a caller that means to change an existing group must
// check for it first. `mutate` is given `editorsChanged`, so observers may run before this
// returns, and pointers into the groups taken earlier should be looked up again.
void EditorTabs::editGroup(const FileKey &key, const std::function<void(Tabs &)> &edit) {
    mutate(
        editors_, [&](auto &groups) { edit(groups[key]); }, &EditorTabs::editorsChanged);
}

void EditorTabs::showSource(Uuid tab) {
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

// Selects a tab in its group and moves what depends on the front tab along with it. It returns
// early when the tab is already selected, so callers that need focus or a first read in that case
// see to it themselves, as `selectTab` and `reopen` do.
void EditorTabs::bringForward(Uuid id, FileKey group, bool keepingKeyboard) {
    auto found = editors_.find(group);
    if (found == editors_.end() || !found->second.find(id) || found->second.selected == id)
        return;
    // The finders, the comparison and the keyboard belong to the group in front. Selecting in
    // another root's group leaves them alone.
    const bool current = root_.key() == group;
    // Asked before the edit below, after which observers may already have moved the keyboard.
    const bool hadKeyboard = current && editorHoldsKeyboard();
    editGroup(group, [&](Tabs &tabs) { tabs.select(id); });
    if (current) {
        if (const Editor *front = editors_.at(group).front()) {
            finders_.setGoToLineVisible(false);
            // A request for a line in the tab coming forward is kept, one for another tab is
            // dropped. Callers therefore request a line after this call, not before.
            if (finders_.lineRequest() && finders_.lineRequest()->editor != id)
                finders_.dropLineRequest();
            // A comparison lasts only while its own buffer is in front; a tab without a buffer
            // ends it too.
            if (comparing_ && comparing_.get() != front->buffer())
                setComparing(nullptr);
            if (takesKeyboard(front->content)) {
                if (hadKeyboard && keepingKeyboard)
                    wantEditorFocus(true);
            } else {
                // A card or a failure cannot hold the keyboard, so one that was in the editor goes
                // to the terminal rather than nowhere.
                wantEditorFocus(false);
                if (hadKeyboard && keepingKeyboard)
                    focusTerminal();
            }
        }
    }
    readIfUnread(id);
    stateChanged();
}

// Restored tabs wait in `unread` until they are first shown. Erasing the id before loading makes
// that read happen once, however often the tab is selected later.
void EditorTabs::readIfUnread(Uuid id) {
    if (!unread.erase(id))
        return;
    const std::optional<FileKey> group = key(id);
    if (const Editor *editor = group ? editors_.at(*group).find(id) : nullptr)
        load(*editor, false);
}

// Reads again only while the tab still shows a card; a change reported after it became text,
// failed or started loading is ignored.
void EditorTabs::readCardAgain(const Uuid &id) {
    const std::optional<FileKey> group = key(id);
    const Editor *tab = group ? editors_.at(*group).find(id) : nullptr;
    if (tab && std::holds_alternative<FileCard>(tab->content))
        load(*tab, false);
}

// The one way out for a tab: it gives back what the tab holds in the store, clears the state kept
// under its id, and settles the new front tab and the keyboard. It asks no question about unsaved
// edits; callers decide that first. `id` and `group` are copies, so they outlast the entries
// removed below.
void EditorTabs::removeTab(Uuid id, FileKey group, bool discarding) {
    auto found = editors_.find(group);
    if (found == editors_.end())
        return;
    const Editor *editor = found->second.find(id);
    if (!editor)
        return;
    // Both are taken before anything changes: after the removal another tab is selected and the
    // keyboard may have moved.
    const bool wasFront = root_.key() == group && found->second.selected == id;
    const bool hadKeyboard = wasFront && editorHoldsKeyboard();
    if (comparing_ && comparing_.get() == editor->buffer())
        setComparing(nullptr);
    if (onDropPage)
        onDropPage(id);
    if (const auto *buffer = std::get_if<std::shared_ptr<EditorBuffer>>(&editor->content);
        buffer && services_) {
        // An own reference keeps the buffer alive through the call, whatever happens to the tab's
        // copy.
        const std::shared_ptr<EditorBuffer> held = *buffer;
        if (discarding)
            services_->buffers().discard(held, id);
        else
            services_->buffers().release(held, id);
    }
    if (services_)
        services_->buffers().unfollowCard(id);
    // From here on, everything kept per tab id is cleared. A new map keyed by tab id needs its
    // erase here as well.
    finders_.dropLineRequestFor(id);
    places.erase(id);
    previewStarts.erase(id);
    previewScrolls.erase(id);
    unread.erase(id);
    // `editor` points into the group and must not be used after this edit.
    editGroup(group, [&](Tabs &tabs) { tabs.remove(id); });
    if (wasFront)
        finders_.setGoToLineVisible(false);
    // An empty group is erased, so `tabs()` is null for a root without tabs. With no tab left to
    // take over, the terminal gets the keyboard if the front tab was the one closed.
    if (editors_.at(group).files.empty()) {
        mutate(
            editors_, [&](auto &groups) { groups.erase(group); }, &EditorTabs::editorsChanged);
        stateChanged();
        if (wasFront)
            focusTerminal();
        return;
    }
    const Editor *front = editors_.at(group).front();
    if (wasFront && front) {
        // The tab that moves up may be a restored one that was never read. Starting its load can
        // edit the groups, so the front is looked up again afterwards.
        readIfUnread(front->id);
        front = editors_.at(group).front();
        if (front && !takesKeyboard(front->content))
            wantEditorFocus(false);
    }
    stateChanged();
    // The keyboard is passed on only if the closed tab had it: to the new front tab when that can
    // take it, else to the terminal.
    if (hadKeyboard) {
        if (front && takesKeyboard(front->content))
            wantEditorFocus(true);
        else
            focusTerminal();
    }
}

void EditorTabs::closeTab(Uuid id) {
    const std::optional<FileKey> group = root_.key();
    const Tabs *current = tabs();
    const Editor *editor = current ? current->find(id) : nullptr;
    if (!editor)
        return;
    if (const auto *buffer = std::get_if<std::shared_ptr<EditorBuffer>>(&editor->content)) {
        std::shared_ptr<EditorBuffer> held = *buffer;
        // The question is needed only when this tab is the last holder of unsaved edits. With
        // another holder the edits live on there, and the tab closes at once.
        if (held->isDirty() && services_ && !services_->buffers().isHeldElsewhere(held, id)) {
            // The tab comes forward so that the question concerns what is on screen. It stays
            // open; `closeEditorDiscarding` is the call that closes it without asking.
            bringForward(id, *group, true);
            ask(Alert{Alert::CloseUnsaved{held}});
            return;
        }
    }
    removeTab(id, *group, false);
}

void EditorTabs::closeEditor() {
    if (const Editor *front = frontEditor())
        closeTab(front->id);
}

void EditorTabs::closeEditorDiscarding(const EditorBuffer &buffer) {
    if (auto found = tab(buffer))
        removeTab(found->second, found->first, true);
}

// True for a tab without text, for clean text, and for unsaved text that another holder keeps.
// Both closing the others and enabling that menu item rest on this one test.
bool EditorTabs::closesWithoutQuestion(const Editor &tab) const {
    EditorBuffer *buffer = tab.buffer();
    if (!buffer || !buffer->isDirty() || !services_)
        return true;
    // The tab hands out a plain pointer, while the store wants a shared one; `shared_from_this`
    // joins the existing ownership instead of starting a second.
    return services_->buffers().isHeldElsewhere(buffer->shared_from_this(), tab.id);
}

void EditorTabs::closeOtherTabs(Uuid id) {
    const Tabs *current = tabs();
    if (!current || !current->find(id))
        return;
    // Each removal edits the live group, so the walk goes over a copy. Its shared pointers also
    // keep the buffers valid while they are tested.
    const Tabs copy = *current;
    const FileKey group = *root_.key();
    // Brought forward first, so none of the tabs removed below is the front one and the keyboard
    // is not passed from tab to tab.
    bringForward(id, group, true);
    // Tabs whose closing would need a question stay open. With clean A, clean B and C holding
    // unsaved edits found nowhere else, closing the others of A removes B and leaves A and C.
    for (const Editor &tab : copy.files)
        if (tab.id != id && closesWithoutQuestion(tab))
            removeTab(tab.id, group, false);
}

bool EditorTabs::canCloseOtherTabs(const Uuid &id) const {
    const Tabs *current = tabs();
    if (!current)
        return false;
    // True if `closeOtherTabs` would remove at least one tab. With clean A and B holding the last
    // copy of its edits, it is false for A and true for B.
    return std::any_of(current->files.begin(), current->files.end(), [&](const Editor &tab) {
        return tab.id != id && closesWithoutQuestion(tab);
    });
}

void EditorTabs::selectTab(Uuid id, bool focus) {
    const Tabs *current = tabs();
    const Editor *editor = current ? current->find(id) : nullptr;
    if (!editor)
        return;
    // Read before `bringForward`, which edits the group and may leave `editor` dangling.
    const bool canTake = takesKeyboard(editor->content);
    bringForward(id, *root_.key(), focus);
    // Needed besides `bringForward`, which does nothing for a tab already in front and otherwise
    // only keeps a keyboard the editor already had.
    if (focus && canTake)
        wantEditorFocus(true);
}

void EditorTabs::moveTab(Uuid id, Uuid target) {
    const Tabs *current = tabs();
    if (!current || id == target || !current->find(id) || !current->find(target))
        return;
    editGroup(*root_.key(), [&](Tabs &tabs) { tabs.move(id, target); });
    stateChanged();
}

// ---- Opening ----

void EditorTabs::open(const FileLocation &file, const std::optional<core::TextLocation> &location,
                      bool focus) {
    // Recorded before the check below, so the request is kept even when there is no root to open
    // the file in.
    openRequest_ = OpenRequest{file, location, focus};
    if (!services_ || !root_.location())
        return;
    const FileKey fileKey = EditorTab::keyFor(file);
    // A file key is passed on only for a file of this computer; a file on a machine is noted by
    // its location alone.
    services_->noteOpened(file, file.machine ? std::nullopt : std::optional(fileKey));
    openTab(file, fileKey, location, focus);
}

// Three cases: a failed tab of this file is replaced and read again, any other tab of it is
// brought forward, and without one a new tab is added at the end. No root means no group to open
// in, and nothing happens.
void EditorTabs::openTab(const FileLocation &file, const FileKey &fileKey,
                         const std::optional<core::TextLocation> &location, bool focus) {
    const std::optional<FileKey> group = root_.key();
    if (!group)
        return;
    if (const Tabs *current = tabs()) {
        const Editor *shown = current->find(fileKey);
        if (shown && shown->hasFailed()) {
            // The new tab takes the failed one's place in the row under a new id, so nothing kept
            // for the old id carries over to it.
            Editor fresh{Uuid::random(),       file,  std::filesystem::path(file.path),
                         EditorTab::Loading{}, false, fileKey};
            // Copied out because `shown` points at the very entry being replaced.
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
            // Comes after `bringForward`, which drops line requests made for other tabs but would
            // not make this one.
            if (location)
                finders_.requestLine(id, *location);
            // Looked up afresh: `bringForward` may have started a read that changed the tab or
            // took it away.
            const Editor *now = tabs()->find(id);
            if (focus && now && takesKeyboard(now->content))
                wantEditorFocus(true);
            return;
        }
    }
    Editor tab{Uuid::random(),       file,  std::filesystem::path(file.path),
               EditorTab::Loading{}, false, fileKey};
    editGroup(*group, [&](Tabs &tabs) {
        tabs.files.push_back(tab);
        tabs.select(tab.id);
    });
    // Counted for new tabs only, not for a retry or a tab brought forward. A file on a machine
    // counts twice, once as editor and once as remote.
    if (workspace_.countUsage) {
        workspace_.countUsage(UsageWeek::Used{UsageWeek::Feature::editor});
        if (file.machine)
            workspace_.countUsage(UsageWeek::Used{UsageWeek::Feature::remote});
    }
    // Runs before the load, so the line request is in place when the result comes: `loadTab` drops
    // it for a card or a failure, and `dropDuplicate` hands it to the surviving tab.
    starting(tab, location, focus);
    load(tab, focus);
}

// Does for a fresh tab what `bringForward` does for an existing one. The tab is still loading and
// has no buffer, so a running comparison ends here.
void EditorTabs::starting(const Editor &tab, const std::optional<core::TextLocation> &location,
                          bool focus) {
    finders_.setGoToLineVisible(false);
    if (comparing_ && comparing_.get() != tab.buffer())
        setComparing(nullptr);
    if (location)
        finders_.requestLine(tab.id, *location);
    else
        finders_.dropLineRequest();
    if (!focus)
        wantEditorFocus(false);
    stateChanged();
}

void EditorTabs::load(const Editor &tab, bool focus) {
    lookUpLink(tab);
    // The root is taken now and travels with the task, so changing roots during the read does not
    // change the project the file is opened under.
    ui::detach(loadTab(QPointer<EditorTabs>(this), tab.id, tab.location, root_.location(), focus),
               "loading an editor tab");
}

// Reads one file for a tab and puts the result in: text, card or error. The arguments are copies
// because the coroutine outlives its caller's references. After the wait nothing from before it
// holds: the tabs may be gone, the tab closed or moved, or another tab in front, so each is
// checked again.
QCoro::Task<> EditorTabs::loadTab(QPointer<EditorTabs> self, Uuid id, FileLocation file,
                                  std::optional<FileLocation> root, bool focus) {
    if (!self || !self->services_)
        co_return;
    BufferStore &store = self->services_->buffers();
    // Watched apart from `self`, as the store may outlive these tabs and still has to get back
    // what it opened.
    QPointer<BufferStore> storeAlive(&store);
    // The root is the project of a file on its own computer.
    const std::optional<FileLocation> project =
        root && root->machine == file.machine ? root : std::nullopt;
    BufferStore::OpenedFile opened = co_await store.open(file, id, project);
    const BufferStore::Buffer *buffer = opened.buffer();
    // The store follows the file of a card while the tab shows it.
    const bool card = std::holds_alternative<FileCard>(opened.value);
    // The open was made in the name of this tab id, so a result that no tab will show must be
    // released or unfollowed here.
    if (!self) {
        if (buffer && storeAlive)
            storeAlive->release(*buffer, id);
        if (card && storeAlive)
            storeAlive->unfollowCard(id);
        co_return;
    }
    const std::optional<FileKey> group = self->key(id);
    const Editor *tab = group ? self->editors_.at(*group).find(id) : nullptr;
    // The tab was closed or its file moved during the read. When it still exists, the read starts
    // over from its new place: a tab loading /a/x that `followMove` sent to /b/x drops the result
    // for /a/x and loads /b/x.
    if (!tab || tab->location != file) {
        if (buffer)
            store.release(*buffer, id);
        if (card)
            store.unfollowCard(id);
        if (tab)
            self->load(*tab, focus);
        co_return;
    }
    // A tab that showed a card before may now get text or an error, and then the store need not
    // follow the file for it any more.
    if (!card)
        store.unfollowCard(id);
    // Judged after the wait, so a slow read does not pull the keyboard to a tab the user has left.
    const bool inFront = self->root_.key() == group && self->editors_.at(*group).selected == id;
    if (buffer) {
        const BufferStore::Buffer held = *buffer;
        // When another tab of the group already shows this buffer, this tab has been removed and
        // nothing below may touch it.
        if (self->dropDuplicate(id, held, *group, focus && inFront))
            co_return;
        self->editGroup(*group, [&](Tabs &tabs) {
            Editor *editor = tabs.find(id);
            editor->content = held;
            // The buffer's key is the file's identity, links resolved.
            editor->fileKey = held->id();
        });
        if (focus && inFront)
            self->wantEditorFocus(true);
        co_return;
    }
    EditorTab::Content content;
    if (const auto *card = std::get_if<FileCard>(&opened.value))
        content = *card;
    else
        content = std::get<CorvaneError>(opened.value);
    self->editGroup(*group, [&](Tabs &tabs) { tabs.find(id)->content = content; });
    if (card)
        store.followCard(id);
    // Neither a card nor an error has lines to go to, so a waiting request is dropped and the
    // focus wish withdrawn.
    self->finders_.dropLineRequestFor(id);
    if (inFront)
        self->wantEditorFocus(false);
}

// Keeps one tab per buffer in a group. Two paths can lead to one file, as through a link, and that
// shows only once the store returns the same buffer for both. The older tab stays and the newly
// read one goes.
bool EditorTabs::dropDuplicate(Uuid id, const std::shared_ptr<EditorBuffer> &buffer,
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
    // Released here because the tab's content is not the buffer yet, so `removeTab` would not find
    // it to release.
    services_->buffers().release(buffer, id);
    std::optional<core::TextLocation> carried;
    if (finders_.lineRequest() && finders_.lineRequest()->editor == id)
        carried = finders_.lineRequest()->location;
    // Selecting the surviving tab first keeps the removal from choosing a neighbour as the front
    // tab.
    if (found->second.selected == id)
        bringForward(keep, group, true);
    removeTab(id, group, false);
    if (carried)
        finders_.requestLine(keep, *carried);
    if (focus)
        wantEditorFocus(true);
    return true;
}

bool EditorTabs::canOpenUnsaved() const {
    return root_.location().has_value();
}

// A buffer can be unsaved without having a tab. Opening its file by the usual way finds the tab if
// there is one and makes it otherwise.
void EditorTabs::openUnsaved(const EditorBuffer &buffer) {
    open(buffer.machine() ? buffer.location() : FileLocation{std::nullopt, buffer.url().string()},
         std::nullopt, true);
}

bool EditorTabs::isOnRootsFileSystem(const Editor &tab) const {
    const auto &root = root_.location();
    if (!root)
        return !tab.machine();
    // Two absent machines compare equal, so a local file matches a local root. Without a root,
    // above, only local files count.
    return tab.machine() == root->machine;
}

// ---- The workspace's changes under the tabs ----

void EditorTabs::reopen(const std::vector<std::string> &files,
                        const std::optional<std::string> &front,
                        const std::vector<std::string> &previews) {
    // Puts saved tabs back without reading them all: each is added as unread, and only the one
    // ending up in front is loaded. With files a, b, c and front b, the loop leaves c selected,
    // then b is brought forward and read, while a and c wait until they are shown.
    const std::optional<FileLocation> root = root_.location();
    const std::optional<FileKey> group = root_.key();
    if (!root || !group)
        return;
    const std::string rootPath = core::FilePathText::trimmed(root->path);
    for (const std::string &path : files) {
        // A path outside the root is dropped, and not saved again.
        if (!core::FilePathText::trimmed(path).starts_with(rootPath))
            continue;
        const FileLocation location{root->machine, path};
        const FileKey key = EditorTab::keyFor(location);
        // Skips a file that already has a tab, including one added earlier in this loop, so a path
        // listed twice gives one tab.
        if (const auto found = editors_.find(*group);
            found != editors_.end() && found->second.find(key))
            continue;
        const bool previewing = std::find(previews.begin(), previews.end(), path) != previews.end();
        Editor tab{Uuid::random(),       location,   std::filesystem::path(path),
                   EditorTab::Loading{}, previewing, key};
        editGroup(*group, [&](Tabs &tabs) {
            tabs.files.push_back(tab);
            tabs.select(tab.id);
        });
        unread.insert(tab.id);
        lookUpLink(tab);
    }
    const auto found = editors_.find(*group);
    if (found == editors_.end() || !found->second.front())
        return;
    Uuid target = found->second.selected;
    if (front)
        if (const Editor *shown = found->second.find(EditorTab::keyFor({root->machine, *front})))
            target = shown->id;
    // `bringForward` returns early for a selected tab and would leave it unread, so that case
    // reads it directly.
    if (target == found->second.selected)
        readIfUnread(target);
    else
        bringForward(target, *group, false);
    stateChanged();
}

void EditorTabs::closeRemoved(const std::vector<std::shared_ptr<EditorBuffer>> &buffers,
                              const std::optional<MachineID> &machine,
                              const std::function<bool(const std::string &path)> &removed) {
    struct Closing {
        FileKey group;
        Uuid id;
        bool discarding;
    };
    // Chosen over the groups as they are now; each removal below changes them.
    std::vector<Closing> closing;
    for (const auto &[group, tabs] : editors_)
        for (const Editor &tab : tabs.files) {
            const auto *text = std::get_if<std::shared_ptr<EditorBuffer>>(&tab.content);
            // Tested before the path, so a tab that meets both conditions is discarded rather than
            // released.
            if (text && std::find(buffers.begin(), buffers.end(), *text) != buffers.end())
                // The removal asked first when these held unsaved edits.
                closing.push_back({group, tab.id, true});
            else if (tab.location.machine == machine && removed(tab.location.path))
                // Reached through a path that went, but its buffer lies elsewhere: its edits
                // stay in the store, listed with the unsaved files.
                closing.push_back({group, tab.id, false});
        }
    for (const Closing &one : closing)
        removeTab(one.id, one.group, one.discarding);
}

// Points tabs at the new place of moved files. `rebased` gives the new path for a path that moved,
// and `refiled` holds the buffers already filed under new keys. Returns whether any tab was
// followed.
bool EditorTabs::followMove(
    const std::optional<MachineID> &machine,
    const std::function<std::optional<std::string>(const std::string &path)> &rebased,
    const std::unordered_map<FileKey, std::shared_ptr<EditorBuffer>> &refiled) {
    struct Moved {
        FileKey group;
        Uuid id;
        FileLocation location;
        FileKey key;
        // A card or a failure describes the file at its old place.
        bool readsAgain;
        bool leavesPreview;
    };
    std::vector<Moved> moved;
    for (const auto &[groupKey, group] : editors_) {
        for (const Editor &tab : group.files) {
            if (tab.location.machine != machine)
                continue;
            std::shared_ptr<EditorBuffer> buffer;
            // Matched by the buffer itself, not by key, since its key has already changed.
            if (const auto *text = std::get_if<std::shared_ptr<EditorBuffer>>(&tab.content))
                for (const auto &[old, one] : refiled)
                    if (one == *text)
                        buffer = one;
            // The tab's own path decides first. When that did not move but its buffer was refiled,
            // as for a file opened through a link, the buffer's location is used. With neither,
            // the tab is left as it is.
            std::optional<std::string> path = rebased(tab.location.path);
            if (!path && buffer)
                path = buffer->location().path;
            if (!path)
                continue;
            const FileLocation location{tab.location.machine, *path};
            // An unread tab is left out because it is read when shown. A loading one is left out
            // because `loadTab` notices the changed location and starts over.
            const bool readsAgain =
                (std::holds_alternative<FileCard>(tab.content) || tab.hasFailed()) &&
                !unread.contains(tab.id);
            // The buffer was refiled already: it knows whether its new name is Markdown.
            const bool leavesPreview =
                tab.showsPreview && tab.buffer() && !tab.buffer()->isMarkdown();
            moved.push_back({groupKey, tab.id, location,
                             buffer ? buffer->id() : EditorTab::keyFor(location), readsAgain,
                             leavesPreview});
        }
    }
    // Written after the walk: each write tells the observers, who may read the groups.
    for (const Moved &one : moved) {
        editGroup(one.group, [&](Tabs &tabs) {
            if (Editor *live = tabs.find(one.id)) {
                live->location = one.location;
                live->url = std::filesystem::path(one.location.path);
                live->fileKey = one.key;
                // What was learned about a link belongs to the old path; it is cleared here and
                // looked up again below.
                live->linkTarget.reset();
                live->resolved.reset();
            }
        });
        if (one.leavesPreview)
            setPreview(false, one.id, one.group);
        // Found again after the edits, since observers may have closed the tab meanwhile.
        const auto found = editors_.find(one.group);
        const Editor *live = found == editors_.end() ? nullptr : found->second.find(one.id);
        if (!live)
            continue;
        if (!one.readsAgain) {
            lookUpLink(*live);
            continue;
        }
        // The card follows the file at its old place. That ends before the tab goes back to
        // loading and is read at the new one.
        if (services_)
            services_->buffers().unfollowCard(one.id);
        editGroup(one.group,
                  [&](Tabs &tabs) { tabs.find(one.id)->content = EditorTab::Loading{}; });
        // Looked up again, as the load looks up the tab's link.
        if (const Editor *loading = editors_.at(one.group).find(one.id))
            load(*loading, false);
    }
    return !moved.empty();
}

// Gives the failed tabs of a machine another try, in all groups. Copies are collected first,
// because each replacement edits the groups being walked.
void EditorTabs::readFailedAgain(const MachineID &machine) {
    struct Failed {
        FileKey group;
        Editor tab;
    };
    std::vector<Failed> failed;
    for (const auto &[group, tabs] : editors_)
        for (const Editor &tab : tabs.files)
            // A tab not read yet is read when it is shown.
            if (tab.location.machine == machine && tab.hasFailed() && !unread.contains(tab.id))
                failed.push_back({group, tab});
    for (const Failed &one : failed) {
        // A new id: every view of the failed tab shows the tab loading afresh.
        Editor fresh{Uuid::random(),       one.tab.location,     one.tab.url,
                     EditorTab::Loading{}, one.tab.showsPreview, one.tab.fileKey};
        // The group may have gone since the walk, and `editGroup` would create it again, empty.
        if (editors_.contains(one.group))
            editGroup(one.group, [&](Tabs &tabs) { tabs.replace(one.tab.id, fresh); });
        // The request names the old id, which no tab has any longer.
        if (finders_.lineRequest() && finders_.lineRequest()->editor == one.tab.id)
            finders_.dropLineRequest();
        load(fresh, false);
    }
}

// Closes the machine's tabs in every group without a question. Their buffers are released, not
// discarded.
void EditorTabs::closeAllOn(const MachineID &machine) {
    if (comparing_ && comparing_->id().machine == machine)
        setComparing(nullptr);
    // Collected before any removal, as `removeTab` edits the groups and erases those left empty.
    std::vector<std::pair<FileKey, Uuid>> closing;
    for (const auto &[group, tabs] : editors_)
        for (const Editor &tab : tabs.files)
            if (tab.location.machine == machine)
                closing.emplace_back(group, tab.id);
    for (const auto &[group, id] : closing)
        removeTab(id, group, false);
}

} // namespace corvane::ui
