#pragma once

#include <QLabel>

#include <cstdint>
#include <optional>

namespace corvane::ui {

struct WindowContext;
class RemoteNotes;

// The status bar's short note about a remote session (a computer that dropped, a session kept
// for later): one line cut in the middle, the whole text as its help, announced once per note.
class RemoteNoteItem : public QLabel {
public:
    explicit RemoteNoteItem(const WindowContext &context, RemoteNotes &remoteNotes,
                            QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void fit();

    const WindowContext &context_;
    RemoteNotes &remoteNotes_;
    QString full_;
    std::optional<std::int64_t> serial_;
};

} // namespace corvane::ui
