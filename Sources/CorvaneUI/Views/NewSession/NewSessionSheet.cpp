/*
 * Builds the New Session dialog and keeps it in step with its model. Input goes one way round: a
 * widget's signal calls the model, and the bound render() then draws a fresh
 * NewSessionFormPresentation, kept in presented_ for comparison with the next. Folders come from
 * the menu, a local file dialog or a remote picker, and each route ends in the model. attach()
 * puts a host on the window that makes a new sheet with a new model when the window's flag turns
 * on, and rejects the sheet when it turns off.
 */
#include "CorvaneUI/Views/NewSession/NewSessionSheet.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Machines/RemoteFolderModel.h"
#include "CorvaneUI/Views/Common/BusySpinner.h"
#include "CorvaneUI/Views/Common/FirstBaseline.h"
#include "CorvaneUI/Views/Common/RemoteFolderSheet.h"
#include "CorvaneUI/Views/Common/SheetFit.h"
#include "CorvaneUI/WindowModel/NewSessionEntry.h"
#include "CorvaneUI/WindowModel/NewSessionModel.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

constexpr int sheetWidth = 480;
constexpr int sheetMargin = 20;
// Object names given in noteRow(), by which showNote() finds the icon and the spinner again.
const char *const noteIconProperty = "noteIcon";
const char *const noteSpinnerProperty = "noteSpinner";
constexpr int noteIconSide = 14;

QLabel *noteLabel(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    // Sentences and folder names are shown as they are; by default a label would render text that
    // looks like markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A note row: its symbol, or a turning spinner while what it tells is under way, then the
// wrapping sentence.
QWidget *noteRow(QLabel *text, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *icon = new QLabel(row);
    icon->setObjectName(noteIconProperty);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto *spinner = new BusySpinner(QString(), row);
    spinner->setObjectName(noteSpinnerProperty);
    spinner->setFixedSize(noteIconSide, noteIconSide);
    // Hidden until showNote() asks for it, so a new row never starts out turning.
    spinner->hide();
    layout->addWidget(spinner, 0, Qt::AlignTop);
    // Adding the label makes the row its parent, whatever it was created under. showNote() needs
    // that to get from the label to its row.
    layout->addWidget(text, 1);
    return row;
}

// Shows the note's sentence with `symbol` beside it, or with the spinner when `turning`.
void showNote(QLabel *label, const std::optional<std::string> &text, const std::string &symbol,
              bool turning = false) {
    // Only for a label that went through noteRow(): with any other parent, the wrong widget would
    // be shown or hidden here.
    QWidget *row = label->parentWidget();
    // Hides the whole row when there is no text, so that no lone symbol or gap is left.
    row->setVisible(text.has_value());
    label->setText(text ? toQString(*text) : QString());
    if (auto *icon = row->findChild<QLabel *>(noteIconProperty)) {
        icon->setVisible(!turning);
        if (!turning)
            icon->setPixmap(Icons::named(symbol).pixmap(noteIconSide, noteIconSide));
    }
    if (auto *spinner = row->findChild<BusySpinner *>(noteSpinnerProperty)) {
        // The spinner speaks the sentence only while it turns; after that the name is cleared.
        spinner->setAccessibleName(turning && text ? toQString(*text) : QString());
        spinner->setVisible(turning);
    }
}

// The first widget shown in a layout, in its order, nested layouts included.
QWidget *firstShown(QLayout *layout) {
    // A spacer has neither widget nor layout; its null layout ends the inner call at once with
    // nothing found.
    for (int index = 0; layout && index < layout->count(); ++index) {
        QLayoutItem *item = layout->itemAt(index);
        if (QWidget *widget = item->widget()) {
            // isHidden() and not !isVisible(): before the sheet is on screen no child is visible,
            // yet those not hidden themselves must still be found.
            if (!widget->isHidden())
                return widget;
        } else if (QWidget *inner = firstShown(item->layout())) {
            return inner;
        }
    }
    return nullptr;
}

} // namespace

NewSessionSheet::NewSessionSheet(const Services &services, const WindowFlags &flags,
                                 const ModelMaker &makeModel, QWidget *parent)
    : QDialog(parent) {
    setWindowTitle("New Session");
    setWindowModality(Qt::WindowModal);
    // The model is made from the machine and folder the window's flags name at this moment; later
    // changes to them do not reach this sheet.
    model_ = makeModel(NewSessionPlace{flags.newSessionMachine(), flags.newSessionDirectory()});
    // Comes after the model and before the binding, because render() writes to the widgets made
    // here.
    build();
    LiveUpdate::bind(this, [this] { render(NewSessionFormPresentation::present(*model_)); });
    // The folder lists follow the chosen computer; a late answer still lands under the
    // computer it was asked for.
    connect(model_.get(), &NewSessionModel::machineChanged, this, [this] { followMachine(); });
    // Asked for once by hand, since the signal tells only of later changes.
    followMachine();
    connect(model_.get(), &NewSessionModel::folderSheetChanged, this,
            [this] { followFolderSheet(); });
    if (MachinesModel *machines = services.machines) {
        // Both are dereferenced when a picker is made, so without either the model is given no
        // maker. The lambda keeps its own copies, as it can run long after the constructor's
        // arguments are gone.
        if (services.background && services.sleeper)
            model_->folderPickerMaker =
                [machines, background = services.background,
                 sleeper = services.sleeper](MachineID machine, std::string name, std::string path,
                                             std::optional<std::string> home) {
                    return std::shared_ptr<RemoteFolderModel>(RemoteFolderModel::overService(
                        std::move(machine), std::move(name), std::move(path),
                        machines->serviceGuard(), true, std::move(home), *background, *sleeper));
                };
        // New badges or home folders can change what the model says about the chosen computer, so
        // it is told to look again.
        connect(machines, &MachinesModel::badgesChanged, this,
                [this] { model_->refreshMachine(); });
        connect(machines, &MachinesModel::homesChanged, this, [this] { model_->refreshMachine(); });
    }
}

NewSessionSheet::~NewSessionSheet() = default;

void NewSessionSheet::followMachine() {
    // The loading is detached: the sheet appears without waiting, and the lists are drawn when
    // they arrive.
    detach(model_->loadProjects(), "loading the new session's folder lists");
}

// The picker lives exactly as long as the model holds its folder model.
void NewSessionSheet::followFolderSheet() {
    const std::shared_ptr<RemoteFolderModel> &folder = model_->folderSheet();
    // Whatever picker is up goes first, even if another follows. It may itself be the caller,
    // through onChoose or onCancel, so it is hidden now and deleted later.
    if (remoteSheet_) {
        remoteSheet_->hide();
        remoteSheet_->deleteLater();
        remoteSheet_ = nullptr;
    }
    if (!folder)
        return;
    remoteSheet_ = new RemoteFolderSheet(folder, "Choose", "Where the new session starts.", this);
    // Both callbacks only tell the model; the picker is taken down here, once the model reports
    // that its folder model changed.
    remoteSheet_->onChoose = [this](const std::string &path) { model_->chose(path); };
    remoteSheet_->onCancel = [this] { model_->closeFolderSheet(); };
    remoteSheet_->open();
}

void NewSessionSheet::build() {
    setFixedWidth(sheetWidth);
    SheetFit::follow(*this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(sheetMargin, sheetMargin, sheetMargin, sheetMargin);
    column->setSpacing(20);

    auto *title = new QLabel("New Session", this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    column->addWidget(title);

    // Column 0 holds the labels and column 1 the cells; the rows are run on, folder, agent and
    // projects, 0 to 3. alignLabels() goes through the grid by these positions and expects each
    // cell to have a layout.
    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(16);
    grid_->setColumnStretch(1, 1);
    column->addLayout(grid_);
    buildRunOnRow();
    buildFolderRow();
    buildAgentRow();

    projectsLabel_ = rowLabel("Projects:");
    projectsRow_ = new QWidget(this);
    projectsLayout_ = new QVBoxLayout(projectsRow_);
    projectsLayout_->setContentsMargins(0, 0, 0, 0);
    projectsLayout_->setSpacing(4);
    grid_->addWidget(projectsLabel_, 3, 0);
    grid_->addWidget(projectsRow_, 3, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_ = new QPushButton("Cancel", this);
    // A dialog's push buttons are auto-default and would take over Return once focused. It is off
    // here and on the Choose button, so Return stays with Start Session.
    cancel_->setAutoDefault(false);
    start_ = new QPushButton("Start Session", this);
    start_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(start_);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(start_, &QPushButton::clicked, this, [this] { startSession(); });
}

QLabel *NewSessionSheet::rowLabel(const char *text) {
    auto *made = new QLabel(text, this);
    made->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return made;
}

void NewSessionSheet::buildRunOnRow() {
    runOnLabel_ = rowLabel("Run on:");
    runOnRow_ = new QWidget(this);
    auto *runOn = new QVBoxLayout(runOnRow_);
    runOn->setContentsMargins(0, 0, 0, 0);
    runOn->setSpacing(6);
    machines_ = new QComboBox(runOnRow_);
    machines_->setToolTip("Where the session runs");
    machines_->setAccessibleName("Run on");
    machineNote_ = noteLabel(runOnRow_);
    runOn->addWidget(machines_);
    runOn->addWidget(noteRow(machineNote_, runOnRow_));
    grid_->addWidget(runOnLabel_, 0, 0);
    grid_->addWidget(runOnRow_, 0, 1);
    // activated comes from the user alone, not from the index render() sets. The index counts into
    // presented_, the list these items were made from.
    connect(machines_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(presented_.machines.size()))
            model_->select(presented_.machines[static_cast<std::size_t>(index)].machine);
    });
}

void NewSessionSheet::buildFolderRow() {
    auto *folderRow = new QWidget(this);
    auto *folder = new QVBoxLayout(folderRow);
    folder->setContentsMargins(0, 0, 0, 0);
    folder->setSpacing(5);
    auto *pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(8);
    folders_ = new QComboBox(folderRow);
    folders_->setAccessibleName("Project");
    folders_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    choose_ = new QPushButton("Choose\u2026", folderRow);
    choose_->setAutoDefault(false);
    pickerRow->addWidget(folders_, 1);
    pickerRow->addWidget(choose_);
    folderLine_ = noteLabel(folderRow);
    // Stays on one line, so a long path cannot make the sheet taller; its tooltip, set in
    // render(), carries the help text.
    folderLine_->setWordWrap(false);
    folder->addLayout(pickerRow);
    folder->addWidget(folderLine_);
    grid_->addWidget(rowLabel("Folder:"), 1, 0);
    grid_->addWidget(folderRow, 1, 1);
    connect(folders_, &QComboBox::activated, this, [this](int index) { pickFolder(index); });
    connect(choose_, &QPushButton::clicked, this, [this] { choose(); });
}

void NewSessionSheet::buildAgentRow() {
    auto *agentRow = new QWidget(this);
    auto *agent = new QVBoxLayout(agentRow);
    agent->setContentsMargins(0, 0, 0, 0);
    agent->setSpacing(6);
    auto *radios = new QHBoxLayout;
    radios->setSpacing(14);
    agents_ = new QButtonGroup(this);
    for (ProviderID id : allProviderIDs) {
        auto *button = new QRadioButton(toQString(std::string(displayName(id))), agentRow);
        button->setIcon(Icons::agentMark(id));
        button->setIconSize(QSize(14, 14));
        // The button's id is the provider's own number, so idClicked and agentButton() convert
        // between the two with a plain cast.
        agents_->addButton(button, static_cast<int>(id));
        radios->addWidget(button);
    }
    radios->addStretch(1);
    statusNote_ = noteLabel(agentRow);
    holdNote_ = noteLabel(agentRow);
    agent->addLayout(radios);
    agent->addWidget(noteRow(statusNote_, agentRow));
    agent->addWidget(noteRow(holdNote_, agentRow));
    grid_->addWidget(rowLabel("Agent:"), 2, 0);
    grid_->addWidget(agentRow, 2, 1);
    // idClicked tells of clicks only, so the check mark set in render() does not come back as a
    // choice.
    connect(agents_, &QButtonGroup::idClicked, this,
            [this](int id) { model_->setProvider(static_cast<ProviderID>(id)); });
}

// Null when no button has this provider's id; render() checks for that.
QRadioButton *NewSessionSheet::agentButton(ProviderID agent) const {
    return qobject_cast<QRadioButton *>(agents_->button(static_cast<int>(agent)));
}

// Direct children come in the order they were made, which is the order shown. The "None" label is
// no check box, so that state gives an empty list.
std::vector<QCheckBox *> NewSessionSheet::projectBoxes() const {
    const auto boxes =
        projectsRow_->findChildren<QCheckBox *>(QString(), Qt::FindDirectChildrenOnly);
    return {boxes.begin(), boxes.end()};
}

void NewSessionSheet::render(const NewSessionFormPresentation &form) {
    // The first render must draw everything, even where the form equals the default one. Without
    // this, a form with no projects field would match the empty `before`, and the Projects row
    // would never be hidden.
    const bool first = std::exchange(firstRender_, false);
    // presented_ changes before the widgets do, so a handler that looks into it finds the list now
    // being drawn.
    const NewSessionFormPresentation before = std::exchange(presented_, form);

    const bool hasMachines = !form.machines.empty();
    runOnLabel_->setVisible(hasMachines);
    runOnRow_->setVisible(hasMachines);
    // Filled again only when the choices changed; a new note or folder leaves the items alone.
    if (first || form.machines != before.machines) {
        QSignalBlocker quiet(machines_);
        machines_->clear();
        for (const auto &choice : form.machines) {
            machines_->addItem(Icons::named(choice.icon), toQString(choice.title));
            // A combo box has no call to disable one entry, so it is done on the item of its
            // standard model. The entry stays readable but cannot be picked.
            if (!choice.isEnabled)
                if (auto *items = qobject_cast<QStandardItemModel *>(machines_->model()))
                    items->item(machines_->count() - 1)->setEnabled(false);
        }
    }
    {
        QSignalBlocker quiet(machines_);
        machines_->setCurrentIndex(hasMachines ? form.machineIndex : -1);
    }
    showNote(machineNote_, form.machineNote ? std::optional(form.machineNote->text) : std::nullopt,
             "exclamationmark.triangle.fill");

    renderFolders(form);
    choose_->setEnabled(form.chooseEnabled);
    choose_->setToolTip(toQString(form.chooseHelp));
    folderLine_->setText(toQString(form.folderLine));
    folderLine_->setToolTip(toQString(form.folderHelp));

    // The group is exclusive, so checking one button unchecks the others.
    if (QAbstractButton *button = agentButton(form.provider); button && !button->isChecked())
        button->setChecked(true);
    // A transient status turns the spinner; any other shows the triangle.
    showNote(statusNote_, form.statusNote ? std::optional(form.statusNote->text) : std::nullopt,
             "exclamationmark.triangle.fill", form.statusNote && form.statusNote->transient);
    showNote(holdNote_, form.holdNote ? std::optional(form.holdNote->text) : std::nullopt,
             form.holdNote ? form.holdNote->icon : std::string());

    if (first || form.projectsField != before.projectsField)
        renderProjects(form.projectsField);
    start_->setEnabled(form.startEnabled);
    // Last, because rows and notes shown or hidden above change which control comes first in a
    // cell.
    alignLabels();
}

void NewSessionSheet::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Repeated on showing, after the base class has handled the event, because the measurements in
    // render() may have been taken before the sheet had its final layout.
    alignLabels();
}

void NewSessionSheet::alignLabels() {
    // Applies pending layout changes first; the positions read below would otherwise be old ones.
    if (QLayout *column = layout())
        column->activate();
    for (int row = 0; row < grid_->rowCount(); ++row) {
        QLayoutItem *labelItem = grid_->itemAtPosition(row, 0);
        QLayoutItem *cellItem = grid_->itemAtPosition(row, 1);
        QWidget *label = labelItem ? labelItem->widget() : nullptr;
        QWidget *cell = cellItem ? cellItem->widget() : nullptr;
        // A hidden row, such as "Run on:" without machines, has no line to match and is left as it
        // is.
        if (!label || !cell || !cell->layout() || label->isHidden())
            continue;
        QWidget *control = firstShown(cell->layout());
        const auto labelLine = FirstBaseline::of(*label);
        const auto controlLine = control ? FirstBaseline::of(*control) : std::nullopt;
        if (!labelLine || !controlLine)
            continue;
        // Both measured as they would stand with no room added above them.
        const int controlY = control->mapTo(cell, QPoint(0, *controlLine)).y() -
                             cell->layout()->contentsMargins().top();
        // Taking off the margin set by an earlier pass gives the same answer each time; otherwise
        // the offsets would build on one another with every render.
        const int labelY = *labelLine - label->contentsMargins().top();
        // How far the control's line lies below the label's. With 17 and 12 the label gets 5 of
        // room above; with 10 and 12 the cell gets 2. One of the two margins is always 0.
        const int lower = controlY - labelY;
        label->setContentsMargins(0, std::max(0, lower), 0, 0);
        cell->layout()->setContentsMargins(0, std::max(0, -lower), 0, 0);
    }
}

void NewSessionSheet::renderFolders(const NewSessionFormPresentation &form) {
    // Clearing and filling move the current index, and none of that may be heard as a choice.
    QSignalBlocker quiet(folders_);
    folders_->clear();
    int selected = -1;
    for (const auto &item : form.folderItems) {
        using Kind = NewSessionFormPresentation::FolderItem::Kind;
        if (item.kind == Kind::divider) {
            // A separator takes up an index of its own, which is why positions are read from the
            // combo box and not counted along form.folderItems.
            folders_->insertSeparator(folders_->count());
            continue;
        }
        // Only folders carry a key as item data; pickFolder() takes an entry without one as no
        // choice.
        if (item.kind == Kind::folder)
            folders_->addItem(Icons::named("folder"), toQString(item.title), toQString(item.key));
        else
            folders_->addItem(toQString(item.title), QString());
        const int index = folders_->count() - 1;
        if (item.kind == Kind::header || item.kind == Kind::empty)
            if (auto *items = qobject_cast<QStandardItemModel *>(folders_->model()))
                items->item(index)->setEnabled(false);
        if (item.kind == Kind::placeholder && !form.selectedFolder)
            selected = index;
        // The first match wins when a folder is listed twice: with the chosen one at 1 under
        // projects and at 3 under recents, 1 is selected.
        if (item.kind == Kind::folder && form.selectedFolder && item.key == *form.selectedFolder &&
            selected < 0)
            selected = index;
    }
    // Still -1 if the chosen folder is in no list; the box then shows no entry.
    folders_->setCurrentIndex(selected);
    folders_->setToolTip(toQString(form.pickerHelp));
}

void NewSessionSheet::renderProjects(const std::optional<NewSessionProjectsField> &field) {
    projectsLabel_->setVisible(field.has_value());
    projectsRow_->setVisible(field.has_value());
    // Deleted at once, not later, so that projectBoxes() and the layout never hold old boxes
    // beside new ones.
    for (QWidget *old :
         projectsRow_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    if (!field)
        return;
    // A field without entries still shows its row, with "None"; only a missing field hides it.
    if (field->entries.empty()) {
        auto *none = new QLabel("None", projectsRow_);
        none->setForegroundRole(QPalette::PlaceholderText);
        none->setToolTip(NewSessionProjectsField::noneHelp);
        projectsLayout_->addWidget(none);
        return;
    }
    for (const auto &entry : field->entries) {
        auto *box = new QCheckBox(toQString(entry.name), projectsRow_);
        box->setChecked(entry.isOn);
        box->setToolTip(toQString(entry.reason));
        // Copied for the lambda, because `entry` belongs to a form that may be replaced before the
        // box is clicked.
        const UserProjectID id = entry.id;
        connect(box, &QCheckBox::clicked, this, [this, id] { model_->toggleProject(id); });
        projectsLayout_->addWidget(box);
    }
}

void NewSessionSheet::pickFolder(int index) {
    const QString key = folders_->itemData(index).toString();
    if (key.isEmpty())
        return; // "Select a Folder" chooses nothing
    // The key is looked up in the lists as they are now; one that is no longer there changes
    // nothing.
    if (auto folder = model_->projects().folder(key.toStdString()))
        model_->setDirectory(*folder);
}

void NewSessionSheet::choose() {
    // With a machine set, the model opens the picker and followFolderSheet() shows it; the local
    // dialog below would list this computer's folders.
    if (model_->machine()) {
        model_->chooseOnMachine();
        return;
    }
    // One dialog at a time: further clicks do nothing until `finished` clears panel_.
    if (panel_)
        return;
    // Opened, not run: a nested event loop would resume other tasks inside it.
    panel_ = new QFileDialog(this);
    panel_->setFileMode(QFileDialog::Directory);
    panel_->setOption(QFileDialog::ShowDirsOnly);
    panel_->setLabelText(QFileDialog::Accept, "Choose Folder");
    panel_->setWindowTitle("Choose Folder");
    // At the chosen folder, else at home: never the folder the program happened to start in.
    const auto &folder = model_->directory();
    panel_->setDirectory(folder ? toQString(folder->string()) : QDir::homePath());
    connect(panel_, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (!path.isEmpty())
            model_->setDirectory(std::filesystem::path(path.toStdString()));
    });
    // Runs for both a choice and a cancel. The dialog is still sending this signal, hence the
    // later deletion.
    connect(panel_, &QDialog::finished, this, [this] {
        panel_->deleteLater();
        panel_ = nullptr;
    });
    panel_->open();
}

// When the model's start() returns false, the sheet stays up with its choices kept.
void NewSessionSheet::startSession() {
    // Starting hides the sheet through the window model already, where there is a runner.
    if (model_->start() && isVisible())
        accept();
}

namespace {

// Keeps one window's sheet in step with its New Session flag.
class NewSessionSheetHost : public QObject {
public:
    // `makeSheet` makes the window's sheet over the window it is given.
    NewSessionSheetHost(QWidget &window, WindowFlags &flags,
                        std::function<NewSessionSheet *(QWidget *)> makeSheet)
        : QObject(&window), window_(window), flags_(flags), makeSheet_(std::move(makeSheet)) {
        connect(&flags, &WindowFlags::newSessionVisibleChanged, this, [this] { sync(); });
        // The flag may already be on when the host is made, and no signal would tell of that.
        sync();
    }

private:
    // Safe to repeat calls need no state beyond the flag and sheet_: when the two already agree,
    // nothing happens.
    void sync() {
        const bool visible = flags_.newSessionVisible();
        if (visible && !sheet_) {
            sheet_ = makeSheet_(&window_);
            // Cancel, a start and the flag's own reject() all end here. The sheet is sending the
            // signal, so it is deleted later.
            connect(sheet_, &QDialog::finished, this, [this] {
                if (sheet_)
                    sheet_->deleteLater();
                // Must come before the flag is cleared: that can call sync() again, which would
                // otherwise find a sheet and reject it a second time.
                sheet_ = nullptr;
                flags_.setNewSessionVisible(false);
            });
            sheet_->open();
        } else if (!visible && sheet_) {
            // Needs no clean-up of its own, as reject() leads to the `finished` handler above.
            sheet_->reject();
        }
    }

    QWidget &window_;
    WindowFlags &flags_;
    std::function<NewSessionSheet *(QWidget *)> makeSheet_;
    QPointer<NewSessionSheet> sheet_;
};

} // namespace

NewSessionSheet *NewSessionSheet::forWindow(const NewSessionModel::Facets &facets,
                                            const Services &services, QWidget *parent) {
    // The maker is called inside the constructor with the place read from the flags, and hands
    // over a model that the sheet alone owns.
    return new NewSessionSheet(
        services, facets.flags,
        [facets, model = services.model](NewSessionPlace place) {
            return std::make_unique<NewSessionModel>(model, facets, std::move(place));
        },
        parent);
}

void NewSessionSheet::attach(QWidget &window, const NewSessionModel::Facets &facets,
                             Services services) {
    // The window owns the host as a child object and deletes it. The closure keeps its own facets
    // and services, since it is used again at each opening.
    new NewSessionSheetHost(window, facets.flags,
                            [facets, services = std::move(services)](QWidget *over) {
                                return forWindow(facets, services, over);
                            });
}

} // namespace corvane::ui
