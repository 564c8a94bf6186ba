#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace corvane::ui {

class AddMachineModel;
class MachineChecklist;
class MachineIconPicker;

// The sheet in which a remote computer is added: destination (with the ssh hosts), name and
// icon, Test with its checklist line by line, Sign In… when ssh needs the person, and Add.
// It lays out what its model publishes; the model decides.
class AddMachineSheet : public QDialog {
public:
    AddMachineSheet(AddMachineModel &model, std::map<std::string, std::vector<std::string>> owners,
                    QWidget *parent = nullptr);

    // Asks for the sign-in sheet of the model's destination; set by the presenter.
    std::function<void()> onSignIn;
    // The Test or Add button's action, also run by Return in the destination field.
    void perform();
    // Opens the icon picker over the icon button, as pressing the button does.
    MachineIconPicker *pickIcon();

protected:
    bool event(QEvent *event) override;

private:
    void render();
    void fitHeight();

    QPointer<AddMachineModel> model_;
    QLineEdit *destination_;
    QToolButton *hosts_;
    QLineEdit *name_;
    std::map<std::string, std::vector<std::string>> owners_;
    QToolButton *icon_;
    QLabel *explanation_;
    QWidget *checks_;
    MachineChecklist *checklist_;
    QLabel *addError_;
    QPushButton *primary_;
};

} // namespace corvane::ui
