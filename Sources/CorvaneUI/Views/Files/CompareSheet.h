#pragma once

#include "CorvaneUI/Kit/MainTask.h"

#include "CorvaneCore/Files/LineDiff.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLayout;
class QListView;
class QPushButton;
class QStackedLayout;

namespace corvane::ui {

class CompareRows;
class EditorBuffer;

// The comparison of a buffer that changed on disk under its edits: your version against the one
// on disk (or on another computer), as hunks with three lines of context, and the choices of
// taking the other version (Reload), keeping your own (Keep Mine) or closing. Every edit and
// every new disk version compares again off the main thread; the last comparison stays shown
// meanwhile. The rows are painted as they scroll into view, so a long comparison opens at once.
class CompareSheet : public QDialog {
public:
    CompareSheet(std::shared_ptr<EditorBuffer> buffer, std::optional<std::string> machineName,
                 Background *background, QWidget *parent = nullptr);
    ~CompareSheet() override;

    const std::shared_ptr<EditorBuffer> &buffer() const { return buffer_; }
    QListView *rows() const { return list_; }
    QPushButton *reloadButton() const { return reload_; }
    QPushButton *keepMineButton() const { return keepMine_; }
    QLabel *message() const { return message_; }
    QLabel *summary() const { return summary_; }

    // Compares the buffer as it is now with the version on disk, the way an edit does.
    void compareNow();

private:
    QWidget *makeHeader();
    void makeList();
    QLayout *makeFooter();
    void render();
    QCoro::Task<> compare(Token token);

    std::shared_ptr<EditorBuffer> buffer_;
    std::optional<std::string> machineName_;
    std::string there_;
    Background *background_;
    std::optional<core::LineDiff::Result> result_;
    QLabel *title_;
    QLabel *summary_;
    QStackedLayout *content_;
    QLabel *message_;
    QWidget *spinner_;
    QListView *list_;
    CompareRows *model_;
    QPushButton *reload_;
    QPushButton *keepMine_;
    QPushButton *close_;
    TaskSlot comparing_{this};
};

} // namespace corvane::ui
