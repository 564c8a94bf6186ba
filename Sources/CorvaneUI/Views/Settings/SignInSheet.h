#pragma once

#include "CorvaneCore/Remote/Connection/MachineContracts.h"

#include <QDialog>
#include <QPointer>

#include <filesystem>

class QLabel;

namespace corvane::ui {

class Sleeper;
class SignInModel;
class TerminalViewRegistry;

// The sheet in which the person answers ssh itself, in a live terminal, until the shared
// connection to the computer is up; it closes by itself then. Nothing typed passes through it.
class SignInSheet : public QDialog {
public:
    SignInSheet(core::SignInCommand command, TerminalViewRegistry &terminals,
                std::filesystem::path home, Sleeper &sleeper, QWidget *parent = nullptr);
    ~SignInSheet() override;

    SignInModel &model() { return *model_; }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void render();

    QPointer<TerminalViewRegistry> terminals_;
    SignInModel *model_;
    QWidget *area_;
    // Rounds the terminal area's corners over the terminal.
    QWidget *edge_;
    QWidget *busy_;
    QLabel *status_;
    bool started_ = false;
};

} // namespace corvane::ui
