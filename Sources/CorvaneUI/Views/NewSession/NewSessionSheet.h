#pragma once

#include "CorvaneUI/NewSession/NewSessionPlace.h"
#include "CorvaneUI/Views/NewSession/NewSessionFormPresentation.h"
#include "CorvaneUI/WindowModel/NewSessionModel.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace corvane::ui {

class Background;
class MachinesModel;
class Sleeper;
class NewSessionModel;
class RemoteFolderSheet;
class WindowFlags;

// The New Session sheet: a window-modal dialog over the form that its own model feeds. The
// model is made from the window's presets when the sheet is made and goes with it; Start
// Session closes the sheet once the model has handed the session to the window.
class NewSessionSheet : public QDialog {
    Q_OBJECT
public:
    // Makes the sheet's own model for the window, at the place it proposes.
    using ModelMaker = std::function<std::unique_ptr<NewSessionModel>(NewSessionPlace)>;

    // What the sheet reaches besides the window's facets, all of which outlive the window: the
    // computers (their badges and homes, and the remote folder picker over their service), the
    // background and the sleeper the picker asks on, and what the sheet's own model is made
    // with.
    struct Services {
        MachinesModel *machines = nullptr;
        Background *background = nullptr;
        Sleeper *sleeper = nullptr;
        NewSessionModel::Services model{};
    };

    // The place is the one the window's New Session fields in `flags` propose.
    NewSessionSheet(const Services &services, const WindowFlags &flags, const ModelMaker &makeModel,
                    QWidget *parent = nullptr);
    ~NewSessionSheet() override;
    // The sheet of a window, with its own model over the window's `facets`, over `parent`.
    static NewSessionSheet *forWindow(const NewSessionModel::Facets &facets,
                                      const Services &services, QWidget *parent);

    NewSessionModel &model() { return *model_; }
    const NewSessionFormPresentation &presented() const { return presented_; }

    QComboBox *machinePicker() const { return machines_; }
    QComboBox *folderPicker() const { return folders_; }
    QPushButton *chooseButton() const { return choose_; }
    QPushButton *startButton() const { return start_; }
    QPushButton *cancelButton() const { return cancel_; }
    QRadioButton *agentButton(ProviderID agent) const;
    QLabel *folderLine() const { return folderLine_; }
    QLabel *machineNoteLabel() const { return machineNote_; }
    QLabel *statusNoteLabel() const { return statusNote_; }
    std::vector<QCheckBox *> projectBoxes() const;
    // The open panel while Choose… shows it on this computer.
    QFileDialog *folderPanel() const { return panel_; }
    // The remote folder picker while Choose… shows it on another computer.
    RemoteFolderSheet *remoteFolderSheet() const { return remoteSheet_; }

    // Shows the sheet over a window while the window's New Session flag is up, and lowers the
    // flag when the sheet closes; the menu's New Session command raises the flag.
    static void attach(QWidget &window, const NewSessionModel::Facets &facets, Services services);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    // The rows of the sheet's form, each with its label.
    void buildRunOnRow();
    void buildFolderRow();
    void buildAgentRow();
    QLabel *rowLabel(const char *text);
    void render(const NewSessionFormPresentation &form);
    void renderFolders(const NewSessionFormPresentation &form);
    void renderProjects(const std::optional<NewSessionProjectsField> &field);
    // Stands each row's label on the first text baseline of its cell, as the grid aligns them.
    void alignLabels();
    void pickFolder(int index);
    void choose();
    void startSession();
    void followMachine();
    void followFolderSheet();

    std::unique_ptr<NewSessionModel> model_;
    NewSessionFormPresentation presented_;
    bool firstRender_ = true;
    QGridLayout *grid_ = nullptr;
    QLabel *runOnLabel_ = nullptr;
    QWidget *runOnRow_ = nullptr;
    QComboBox *machines_ = nullptr;
    QLabel *machineNote_ = nullptr;
    QComboBox *folders_ = nullptr;
    QPushButton *choose_ = nullptr;
    QLabel *folderLine_ = nullptr;
    QButtonGroup *agents_ = nullptr;
    QLabel *statusNote_ = nullptr;
    QLabel *holdNote_ = nullptr;
    QLabel *projectsLabel_ = nullptr;
    QWidget *projectsRow_ = nullptr;
    QVBoxLayout *projectsLayout_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *start_ = nullptr;
    QFileDialog *panel_ = nullptr;
    RemoteFolderSheet *remoteSheet_ = nullptr;
};

} // namespace corvane::ui
