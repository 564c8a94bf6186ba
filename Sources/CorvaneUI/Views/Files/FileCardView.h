#pragma once

#include "CorvaneUI/Files/Buffers/FileCard.h"

#include <QWidget>

class QLabel;

namespace corvane::ui {

class WorkspaceFiles;

// The card in place of the editor for a file that does not open as text: its icon, name and
// summary, and buttons that act on it instead (open or reveal it here, copy its path on another
// computer). The icon comes from the name's type, never from reading the file.
class FileCardView : public QWidget {
public:
    explicit FileCardView(WorkspaceFiles &files, QWidget *parent = nullptr);

    void show(const FileCard &card);
    QLabel *summary() const { return summary_; }

private:
    WorkspaceFiles &files_;
    std::optional<FileCard> card_;
    QLabel *icon_;
    QLabel *name_;
    QLabel *summary_;
    QWidget *buttons_;
};

} // namespace corvane::ui
