#pragma once

#include "CorvaneCore/Remote/Connection/MachineContracts.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;

namespace corvane::ui {

class Background;
class RemoteToolModel;
class Sleeper;
class MachineChecklist;
class MachineIconPicker;
class MachinesModel;

// One added computer in the Remote Computers pane: its name, icon and destination, automatic
// connecting, the connection buttons its state offers, its checklist as it last ran, the copy
// kept here, the last edit's problem and Remove Computer…. Edits go straight to the service.
class MachineDetailView : public QWidget {
public:
    MachineDetailView(MachineID machine, MachinesModel &machines, Background &background,
                      Sleeper &sleeper, QWidget *parent = nullptr);

    std::function<void()> onRemove;
    std::function<void(const std::string &destination)> onSignIn;

    // Opens the icon picker over the icon button, as pressing the button does; none while the
    // computer is not known.
    MachineIconPicker *pickIcon();

private:
    void render();
    // The icon button, the name field and the state line.
    QHBoxLayout *makeHeader();
    // Sends what is typed into the name and destination fields, and the connect toggle.
    void followFields();
    QWidget *makeTool(ProviderID provider, Sleeper &sleeper);
    void change(core::MachineChange change);
    QCoro::Task<> send(core::MachineChange change);

    MachineID machine_;
    QPointer<MachinesModel> machines_;
    Background &background_;
    QToolButton *icon_;
    QLineEdit *name_;
    QLabel *state_;
    QLineEdit *destination_;
    QCheckBox *autoConnect_;
    QWidget *connection_;
    QHBoxLayout *connectionRow_;
    QWidget *checks_;
    MachineChecklist *checklist_;
    QLabel *mirror_;
    QLabel *problem_;
    std::vector<std::pair<ProviderID, QLabel *>> inUse_;
};

} // namespace corvane::ui
