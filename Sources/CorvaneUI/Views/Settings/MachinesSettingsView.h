#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include "model/MachineID.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <optional>

class QListWidget;
class QStackedWidget;
class QToolButton;

namespace corvane::ui {

class AddMachineSheet;
class MachinesModel;
class RemoveMachineDialog;
class RunLookup;
class RunViews;
class SignInSheet;
class TerminalViewRegistry;

// The settings window's Remote Computers pane: the computers with their states, adding one,
// one in detail, and removing one after the dialog that says what it touches. It keeps only
// the selection and which sheet is up; everything else is the machines model's.
class MachinesSettingsView : public QWidget {
public:
    struct Services {
        Background *background = nullptr;
        Sleeper *sleeper = nullptr;
        // Makes the sign-in terminal's view.
        TerminalViewRegistry *terminals = nullptr;
        std::filesystem::path home;
    };
    // What the runs are, for naming those a removal would end; the lookup lives as long as the
    // runs' views, both parts of one runner.
    struct Runs {
        const RunLookup *lookup = nullptr;
        RunViews *views = nullptr;
    };

    MachinesSettingsView(MachinesModel &machines, Runs runs, Services services,
                         QWidget *parent = nullptr);

    const std::optional<MachineID> &selection() const { return selection_; }
    void select(const std::optional<MachineID> &machine);
    // Opens the Add Remote Computer sheet over a fresh model.
    AddMachineSheet *startAdding();
    // Asks what removing would touch, then opens the dialog.
    void askToRemove(const MachineID &machine);
    // Opens the sign-in sheet for a destination. With a computer, finishing the sheet, signed in
    // or not, asks that computer to connect: the person's answers to ssh are what it waited for.
    SignInSheet *signIn(const std::string &destination,
                        std::optional<MachineID> connectWhenDone = std::nullopt);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The prepared removal while its dialog is up.
    struct Removing {
        MachineID machine;
        MachineWording::RemovalDialog dialog;
        // Sessions run there and the removal stops them.
        bool stoppingSessions = false;
    };

    void render();
    void renderDetail();
    QCoro::Task<> prepareRemoval(MachineID machine, core::MachineStatus status, Token token);
    void showRemoval(Removing removing);
    // The dialog's two answers.
    void confirmRemoval();
    void cancelRemoval();
    // Not bound to the pane: a removal goes on, and says why it failed, after the pane closed.
    static QCoro::Task<> remove(QPointer<MachinesSettingsView> pane,
                                QPointer<MachinesModel> machines, MachineID machine,
                                bool stoppingSessions, std::string name);

    QPointer<MachinesModel> machines_;
    const RunLookup *lookup_ = nullptr;
    QPointer<RunViews> runsAlive_;
    Services services_;
    std::optional<MachineID> selection_;
    std::optional<MachineID> detailShown_;
    QListWidget *list_;
    QToolButton *remove_;
    QStackedWidget *detail_;
    QWidget *empty_;
    std::optional<Removing> removing_;
    QPointer<RemoveMachineDialog> removalDialog_;
    TaskSlot removal_{this};
};

} // namespace corvane::ui
