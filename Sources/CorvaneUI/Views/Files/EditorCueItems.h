#pragma once

#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Platform/Announcer.h"
#include "CorvaneUI/Views/Common/FittedWordsItem.h"

#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <optional>

namespace corvane::ui {

class WindowMachines;
class WorkspaceFiles;

// The save cue of a file on another computer: how its last save went, with a symbol, for as
// long as the buffer holds the cue. A new cue is announced.
class SaveCueItem : public QWidget {
public:
    // The computer is named by its badge in `machines`; a new cue is announced through
    // `announce` (none: the window's accessibility announcer).
    SaveCueItem(Announcer announce, const WindowMachines &machines,
                std::shared_ptr<EditorBuffer> buffer, QWidget *parent = nullptr);

    // The cue's words for this buffer; none on this computer or without a cue.
    std::optional<std::string> text() const;
    const QLabel *label() const { return text_; }

private:
    void render();

    Announcer announce_;
    const WindowMachines &machines_;
    std::shared_ptr<EditorBuffer> buffer_;
    QLabel *icon_;
    QLabel *text_;
    std::optional<EditorBuffer::SaveCue> seen_;
    bool showing_ = false;
};

// That the file was changed outside and the editor took the change, in the widest of its
// wordings that fits: with the file's name, without it, one word, or the symbol alone.
class OutsideReloadCue : public FittedWordsItem {
public:
    // The reload is announced through `announce` (none: the window's accessibility announcer).
    OutsideReloadCue(Announcer announce, std::shared_ptr<EditorBuffer> buffer,
                     QWidget *parent = nullptr);

    bool isShowing() const { return showing_; }

private:
    void render();

    Announcer announce_;
    std::shared_ptr<EditorBuffer> buffer_;
    std::string fileName_;
    bool showing_ = false;
};

// The status bar's cues about the file in front: for its text buffer, the save cue (a file on
// another computer only) and the outside-reload cue; nothing for a card, a failure or a tab still
// loading. Another buffer gets fresh cues.
class OutsideReloadItem : public QWidget {
public:
    // The cues are about the front editor of `files`, and are announced through `announce`.
    OutsideReloadItem(Announcer announce, WorkspaceFiles &files, const WindowMachines &machines,
                      QWidget *parent = nullptr);

    SaveCueItem *saveCue() const { return saveCue_; }
    OutsideReloadCue *reloadCue() const { return reloadCue_; }

private:
    void render();

    Announcer announce_;
    WorkspaceFiles &files_;
    const WindowMachines &machines_;
    const EditorBuffer *shown_ = nullptr;
    SaveCueItem *saveCue_ = nullptr;
    OutsideReloadCue *reloadCue_ = nullptr;
};

// A menu of every unsaved file of every window, from which one opens in this window's editor;
// disabled while the window shows no folder.
class UnsavedFilesItem : public QToolButton {
public:
    // The files open in the editor of `files`; their computers are named by `machines`.
    UnsavedFilesItem(WorkspaceFiles &files, const WindowMachines &machines,
                     QWidget *parent = nullptr);

private:
    void render();

    WorkspaceFiles &files_;
    const WindowMachines &machines_;
};

} // namespace corvane::ui
