#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

namespace corvane::ui {

// Undo and redo of model operations, one per window (or per buffer). An operation registers the
// handler that reverses it; a handler run during undo registers its own inverse, which becomes
// the redo, and the other way round. A registration made outside both clears redo.
// Registrations made in one turn of the event loop form one group, undone as a whole. Handlers
// whose target is gone are dropped. What it offers is observable: reads of it are tracked.
class UndoManager : public ObservableObject {
    Q_OBJECT
public:
    explicit UndoManager(QObject *parent = nullptr);

    void registerUndo(QObject *target, std::string actionName, std::function<void()> handler);

    bool canUndo() const;
    bool canRedo() const;
    // The name of the action that undo (redo) would reverse; empty when there is none.
    std::string undoActionName() const;
    std::string redoActionName() const;

    void undo();
    void redo();

Q_SIGNALS:
    void changed();

private:
    struct Entry {
        QPointer<QObject> target;
        std::function<void()> handler;
    };
    struct Group {
        std::string name;
        std::vector<Entry> entries;
        bool hasLiveEntry() const;
    };
    enum class Mode { normal, undoing, redoing };

    void run(std::vector<Group> &from, Mode mode);
    static void dropDead(std::vector<Group> &stack);
    void targetGone();

    std::vector<Group> undoStack_;
    std::vector<Group> redoStack_;
    // Read by the tracked getters, so that reading them observes `changed`.
    int revision_ = 0;
    Mode mode_ = Mode::normal;
    bool groupOpen_ = false;
    std::vector<Group> *collecting_ = nullptr;
};

} // namespace corvane::ui
