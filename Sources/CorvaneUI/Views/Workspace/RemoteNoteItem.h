#pragma once

#include "CorvaneUI/Platform/Announcer.h"

#include <QLabel>

#include <cstdint>
#include <optional>

namespace corvane::ui {

class RemoteNotes;

// The status bar's short note about a remote session (a computer that dropped, a session kept
// for later): one line cut in the middle, the whole text as its help, announced once per note.
class RemoteNoteItem : public QLabel {
public:
    // A new note is announced through `announce`, else through the window's announcer.
    RemoteNoteItem(Announcer announce, RemoteNotes &remoteNotes, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void fit();

    Announcer announce_;
    RemoteNotes &remoteNotes_;
    QString full_;
    std::optional<std::int64_t> serial_;
};

} // namespace corvane::ui
