#pragma once

#include "model/Uuid.h"

#include <QWidget>

#include <unordered_map>

class QLabel;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

namespace corvane::ui {

class ElidedLabel;
class WorkspaceFiles;

// The file panel's rows of copies in progress to other computers, under a divider: each row's
// title on one line, how far it has come and a button that stops it. Hidden while nothing is
// copied.
class FileCopyRowsView : public QWidget {
public:
    explicit FileCopyRowsView(WorkspaceFiles &files, QWidget *parent = nullptr);

    // "12 kB of 3.4 MB"; none before the total is known.
    static QString amount(std::int64_t done, std::int64_t total);

private:
    struct Row {
        QWidget *widget = nullptr;
        ElidedLabel *title = nullptr;
        QProgressBar *bar = nullptr;
        QLabel *amount = nullptr;
    };
    void render();
    Row make(const Uuid &id);

    WorkspaceFiles &files_;
    QVBoxLayout *column_;
    std::unordered_map<Uuid, Row> rows_;
};

} // namespace corvane::ui
