#pragma once

#include "CorvaneUI/Files/Workspace/FileAlertsPresentation.h"
#include "CorvaneUI/Files/Workspace/WorkspaceAlert.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QDialog;
class QLineEdit;
class QMessageBox;
class QWidget;

namespace corvane::ui {

class EditorBuffer;
class WindowMachines;

// Shows the workspace's question or failure as the window's alert and hands the answer back.
// Closing an alert clears the workspace's alert only while it still is that question, so a new
// question raised meanwhile stays up.
class FileAlertsView : public QObject {
public:
    // The alerts are those of `files`; a computer is named by `machines`.
    FileAlertsView(WorkspaceFiles &files, const WindowMachines &machines, QWidget *window);

    // The alert shown now; none when none is, or when the question is a name prompt.
    QMessageBox *shown() const;
    // The question shown now, an alert or the prompt for a new file's or folder's name.
    QDialog *shownDialog() const;
    // Answers the shown alert with the button of that title, as a click would.
    void answer(const std::string &title);

    // How long an answer waits for the alert to go before it acts (and may ask again).
    static constexpr int laterMilliseconds = 150;
    // The least width of a new entry's name field: room for a path with a few folders.
    static constexpr int nameFieldWidth = 420;

private:
    void render();
    QDialog *alertBox(const FileAlertsPresentation::Presentation &presentation);
    QDialog *namePrompt(const FileAlertsPresentation::Presentation &presentation);
    void carryOut(const WorkspaceFiles::Alert &alert, FileAlertsPresentation::Answer answer);
    void answerSave(const WorkspaceFiles::Alert &alert, FileAlertsPresentation::Answer answer);
    void answerEntries(const WorkspaceFiles::Alert &alert, FileAlertsPresentation::Answer answer);
    // Runs the action on the workspace a moment later, once the question has gone, unless the
    // workspace went first.
    void later(std::function<void(WorkspaceFiles &)> action);
    void saveLater(std::shared_ptr<EditorBuffer> buffer, SaveAnswers answers, bool thenClose);
    void closed(const std::string &id);

    WorkspaceFiles &files_;
    const WindowMachines &machines_;
    QWidget *window_;
    QPointer<QDialog> box_;
    // The name field of a new file or folder question.
    QPointer<QLineEdit> nameField_;
    std::optional<std::string> shownId_;
};

} // namespace corvane::ui
