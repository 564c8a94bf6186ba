/*
 * Keeps undo and redo as two stacks of groups, each group undone or redone as one step. While run
 * executes a group's handlers, registerUndo sends what they register to the opposite stack, so
 * that an undo builds its own redo. Targets are held weakly: the queries pass over groups without
 * a living target, and run drops those on top. The queries track changed, which tells observers to
 * ask again.
 */
#include "CorvaneUI/Kit/UndoManager.h"

#include <algorithm>

namespace corvane::ui {

UndoManager::UndoManager(QObject *parent) : ObservableObject(parent) {}

bool UndoManager::Group::hasLiveEntry() const {
    return std::any_of(entries.begin(), entries.end(),
                       [](const Entry &entry) { return !entry.target.isNull(); });
}

void UndoManager::dropDead(std::vector<Group> &stack) {
    // Stops at the first live group, so dead ones may remain deeper down; that is why canUndo and
    // canRedo search the whole stack.
    while (!stack.empty() && !stack.back().hasLiveEntry())
        stack.pop_back();
}

void UndoManager::registerUndo(QObject *target, std::string actionName,
                               std::function<void()> handler) {
    if (!target)
        return;
    Entry entry{QPointer<QObject>(target), std::move(handler)};
    // A target that goes takes its actions with it: menus that offer them hear of it.
    connect(target, &QObject::destroyed, this, &UndoManager::targetGone, Qt::UniqueConnection);
    if (mode_ != Mode::normal) {
        // The inverse of what undo (redo) runs goes, as one group, onto the other stack, named
        // after what it applies ("Unarchive" after undoing "Archive").
        Group &group = collecting_->back();
        if (!actionName.empty())
            group.name = std::move(actionName);
        group.entries.push_back(std::move(entry));
        return;
    }
    redoStack_.clear();
    if (!groupOpen_ || undoStack_.empty()) {
        undoStack_.push_back(Group{});
        groupOpen_ = true;
        // The queued call closes the group on a later pass of the event loop; registrations made
        // until then join it.
        QMetaObject::invokeMethod(
            this, [this] { groupOpen_ = false; }, Qt::QueuedConnection);
    }
    undoStack_.back().name = std::move(actionName);
    undoStack_.back().entries.push_back(std::move(entry));
    Q_EMIT changed();
}

void UndoManager::targetGone() {
    Q_EMIT changed();
}

bool UndoManager::canUndo() const {
    track(revision_, &UndoManager::changed);
    return std::any_of(undoStack_.begin(), undoStack_.end(),
                       [](const Group &group) { return group.hasLiveEntry(); });
}

bool UndoManager::canRedo() const {
    track(revision_, &UndoManager::changed);
    return std::any_of(redoStack_.begin(), redoStack_.end(),
                       [](const Group &group) { return group.hasLiveEntry(); });
}

std::string UndoManager::undoActionName() const {
    track(revision_, &UndoManager::changed);
    for (auto group = undoStack_.rbegin(); group != undoStack_.rend(); ++group)
        if (group->hasLiveEntry())
            return group->name;
    return {};
}

std::string UndoManager::redoActionName() const {
    track(revision_, &UndoManager::changed);
    for (auto group = redoStack_.rbegin(); group != redoStack_.rend(); ++group)
        if (group->hasLiveEntry())
            return group->name;
    return {};
}

void UndoManager::undo() {
    run(undoStack_, Mode::undoing);
}

void UndoManager::redo() {
    run(redoStack_, Mode::redoing);
}

void UndoManager::run(std::vector<Group> &from, Mode mode) {
    if (mode_ != Mode::normal)
        return;
    dropDead(from);
    if (from.empty())
        return;
    Group group = std::move(from.back());
    from.pop_back();
    // A registration after this undo or redo must start a group of its own, not join an older one.
    groupOpen_ = false;

    std::vector<Group> &to = mode == Mode::undoing ? redoStack_ : undoStack_;
    // Pushed empty so that registerUndo has a group to collect into. It keeps the old name unless
    // a handler registers a new one, and is popped below if nothing was registered.
    to.push_back(Group{group.name, {}});
    collecting_ = &to;
    mode_ = mode;
    // The last registration of a group reverses the last change: run them back to front.
    for (auto entry = group.entries.rbegin(); entry != group.entries.rend(); ++entry)
        if (entry->target)
            entry->handler();
    mode_ = Mode::normal;
    collecting_ = nullptr;
    if (to.back().entries.empty())
        to.pop_back();
    Q_EMIT changed();
}

} // namespace corvane::ui
