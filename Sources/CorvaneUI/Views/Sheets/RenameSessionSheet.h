#pragma once

#include "model/ProviderID.h"
#include "model/SessionSummary.h"

#include <QDialog>
#include <QPointer>

#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace corvane::ui {

class SessionEdits;
class WindowQuestions;

// The sheet in which the user gives a session a name of their own, or goes back to the
// automatic one. It opens holding the current name with the keyboard in the field; the name is
// handed to the window's edits unchanged (the store trims it, and an empty name clears it).
class RenameSessionSheet : public QDialog {
public:
    RenameSessionSheet(SessionEdits &edits, WindowQuestions &questions, SessionSummary session,
                       QWidget *parent = nullptr);

    // "Renaming changes nothing in the Codex conversation." for Codex, else Claude Code's.
    static std::string note(ProviderID provider);

    // The window's parts the sheet hands its answer to: the edits that rename, and the
    // questions that hold the session being renamed.
    struct Facets {
        SessionEdits &edits;
        WindowQuestions &questions;
    };
    // Presents the sheet on `window` for as long as the window's renaming session is set.
    static void present(const Facets &facets, QWidget &window);

    QLineEdit *nameField() const { return name_; }
    QPushButton *renameButton() const { return rename_; }
    QPushButton *automaticButton() const { return automatic_; }
    QPushButton *cancelButton() const { return cancel_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void renameTo(std::optional<std::string> name);
    void cancel();

    // The answer goes nowhere once the window's facets are gone.
    QPointer<SessionEdits> edits_;
    QPointer<WindowQuestions> questions_;
    SessionSummary session_;
    QLineEdit *name_;
    QPushButton *automatic_;
    QPushButton *cancel_;
    QPushButton *rename_;
    bool answered_ = false;
};

} // namespace corvane::ui
