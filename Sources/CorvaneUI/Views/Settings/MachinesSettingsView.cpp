/*
 * Runs the settings pane for remote computers: a list on the left, and the chosen computer's page
 * or an empty state on the right. selection_ drives both sides: select() stores it, and render()
 * rebuilds the list from the model and lets renderDetail() swap the page if needed. Adding and
 * signing in open window-modal sheets. A removal goes from askToRemove through prepareRemoval,
 * which asks the service in the background, to showRemoval, confirmRemoval and remove, which moves
 * the selection on. Steps that finish later hold QPointers or a token, since the pane or the model
 * may be gone by then.
 */
#include "CorvaneUI/Views/Settings/MachinesSettingsView.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Machines/AddMachineModel.h"
#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Platform/Widgets/ModalAlert.h"
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Views/Common/MachineIcon.h"
#include "CorvaneUI/Views/Common/ShownLiveUpdate.h"
#include "CorvaneUI/Views/Settings/AddMachineSheet.h"
#include "CorvaneUI/Views/Settings/MachineDetailView.h"
#include "CorvaneUI/Views/Settings/MachineListRow.h"
#include "CorvaneUI/Views/Settings/RemoveMachineDialog.h"
#include "CorvaneUI/Views/Settings/SettingsForm.h"
#include "CorvaneUI/Views/Settings/SignInSheet.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "model/Log.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// Holds the computer's raw identifier. It must stay apart from MachineListRow::stateRole, which is
// the next role up, as both are set on the same item.
constexpr int machineRole = Qt::UserRole;

QWidget *emptyState(QWidget *parent, const std::string &title, const std::string &description,
                    std::function<void()> act) {
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->addStretch();
    auto *mark = new QLabel(box);
    mark->setPixmap(Icons::named("server.rack").pixmap(40, 40));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addWidget(SettingsForm::heading(box, title), 0, Qt::AlignHCenter);
    QLabel *text = SettingsForm::note(box, description);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    // An empty act means a page without a button.
    if (act) {
        auto *button = new QPushButton(QStringLiteral("Add a Remote Computer…"), box);
        QObject::connect(button, &QPushButton::clicked, box, std::move(act));
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addStretch();
    return box;
}

} // namespace

MachinesSettingsView::MachinesSettingsView(MachinesModel &machines, Runs runs, Services services,
                                           QWidget *parent)
    : QWidget(parent), machines_(&machines), lookup_(runs.lookup), runsAlive_(runs.views),
      services_(std::move(services)) {
    // The list and the details grow with the settings window.
    setMinimumSize(760, 560);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel *intro = SettingsForm::note(this, "Computers you reach with ssh. Their Claude Code and "
                                             "Codex sessions are listed beside this computer’s.");
    intro->setContentsMargins(16, 10, 16, 10);
    column->addWidget(intro);
    column->addWidget(SettingsForm::divider(this));
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    auto *listColumn = new QWidget(this);
    listColumn->setFixedWidth(240);
    // The whole column, its bar included, on the list's ground.
    QPalette ground = listColumn->palette();
    // Automatic filling paints with the Window role, so the list's Base colour is copied into it.
    ground.setColor(QPalette::Window, ground.color(QPalette::Base));
    listColumn->setPalette(ground);
    listColumn->setAutoFillBackground(true);
    auto *listLayout = new QVBoxLayout(listColumn);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    list_ = new QListWidget(listColumn);
    list_->setFrameShape(QFrame::NoFrame);
    // The list doesn't take ownership of a delegate, so the delegate gets the list as its parent
    // and is deleted with it.
    list_->setItemDelegate(new MachineListRow(list_));
    // A long state line ends in an ellipsis within the column: the list never scrolls sideways.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideRight);
    listLayout->addWidget(list_);
    listLayout->addWidget(SettingsForm::divider(listColumn));
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 4, 4);
    bar->setSpacing(0);
    auto *add = new QToolButton(listColumn);
    add->setIcon(Icons::named("plus"));
    add->setAutoRaise(true);
    add->setFixedSize(24, 20);
    add->setToolTip(QStringLiteral("Add a remote computer"));
    add->setAccessibleName(QStringLiteral("Add a remote computer"));
    remove_ = new QToolButton(listColumn);
    remove_->setIcon(Icons::named("minus"));
    remove_->setAutoRaise(true);
    remove_->setFixedSize(24, 20);
    remove_->setToolTip(QStringLiteral("Remove the selected computer"));
    remove_->setAccessibleName(QStringLiteral("Remove the selected computer"));
    bar->addWidget(add);
    bar->addWidget(SettingsForm::verticalDivider(listColumn, 16));
    bar->addWidget(remove_);
    bar->addStretch();
    listLayout->addLayout(bar);
    row->addWidget(listColumn);
    row->addWidget(SettingsForm::verticalDivider(this));
    detail_ = new QStackedWidget(this);
    row->addWidget(detail_, 1);
    column->addLayout(row, 1);

    // select() rebuilds the list and so deletes this item. The identifier is therefore parsed into
    // a value of its own first, and item isn't touched afterwards.
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (!item)
            return;
        if (const auto machine =
                MachineID::fromRawValue(item->data(machineRole).toString().toStdString()))
            select(*machine);
    });
    connect(add, &QToolButton::clicked, this, [this] { startAdding(); });
    connect(remove_, &QToolButton::clicked, this, [this] {
        if (selection_)
            askToRemove(*selection_);
    });
    // Kept alive behind a closed settings window, where a computer that keeps retrying would
    // otherwise rebuild the list at every change of its state.
    ShownLiveUpdate::bind(this, [this] { render(); });
}

// Starts the model whenever the pane is shown, and picks the first computer if nothing was
// selected yet. An earlier selection survives hiding and showing the pane.
void MachinesSettingsView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!machines_)
        return;
    machines_->start();
    if (!selection_ && !machines_->statuses().empty())
        select(machines_->statuses().front().id());
}

// Accepts a computer the model doesn't list yet, such as one just added. It stays selected while
// renderDetail() shows an empty state, and a later render() brings up its row and page once it is
// listed.
void MachinesSettingsView::select(const std::optional<MachineID> &machine) {
    selection_ = machine;
    render();
}

void MachinesSettingsView::render() {
    if (!machines_)
        return;
    const auto &statuses = machines_->statuses();
    const auto &badges = machines_->badges();
    {
        // clear() and setCurrentItem() would emit currentItemChanged, whose handler calls select()
        // and so render() again, in the middle of this loop.
        const QSignalBlocker blocker(list_);
        list_->clear();
        for (const auto &status : statuses) {
            // Removed here: gone from the list before the service's next list drops it.
            if (!machines_->shows(status.id()))
                continue;
            // Passing the list to the constructor appends the item, so the rows keep the order of
            // the statuses.
            auto *item = new QListWidgetItem(list_);
            const QString name = toQString(status.machine.name);
            const QString state = toQString(MachineWording::stateLine(status));
            item->setText(name);
            item->setData(MachineListRow::stateRole, state);
            item->setData(Qt::AccessibleTextRole, name + QStringLiteral(", ") + state);
            item->setData(machineRole, toQString(status.id().rawValue()));
            if (const auto badge = badges.find(status.id()); badge != badges.end()) {
                item->setData(
                    Qt::DecorationRole,
                    MachineIcon::pixmap(badge->second, MachineListRow::iconSide, palette()));
                item->setToolTip(toQString(badge->second.tooltip));
            } else {
                item->setToolTip(name);
            }
            // Clearing the list dropped its current row, so the row is found again by identifier,
            // not by position.
            if (selection_ && *selection_ == status.id())
                list_->setCurrentItem(item);
        }
    }
    remove_->setEnabled(selection_.has_value());
    renderDetail();
}

// A computer counts as known when it is selected, the model has a status for it and it isn't
// hidden by a removal.
void MachinesSettingsView::renderDetail() {
    const bool known =
        selection_ && machines_->status(*selection_) && machines_->shows(*selection_);
    // The page already shown is kept while the list is rebuilt around it. Building a new one at
    // each update would throw away what is being typed into its fields and the scroll position.
    if (known && detailShown_ == selection_)
        return;
    // removeWidget takes the page out of the stack without deleting it, which also brings the
    // count down to end the loop. Deferring the deletion lets a handler of that page that is still
    // running return first.
    while (detail_->count() > 0) {
        QWidget *page = detail_->widget(0);
        detail_->removeWidget(page);
        page->deleteLater();
    }
    // Cleared for an empty state, so the early return above can't match and the same computer gets
    // a fresh page when it becomes known again.
    detailShown_ = known ? selection_ : std::nullopt;
    if (known) {
        auto *scroll = new QScrollArea(detail_);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *view = new MachineDetailView(*selection_, *machines_, *services_.background,
                                           *services_.sleeper, scroll);
        // The callbacks keep the page's own computer rather than reading selection_, which can
        // change before they run.
        const MachineID machine = *selection_;
        view->onRemove = [this, machine] { askToRemove(machine); };
        view->onSignIn = [this, machine](const std::string &destination) {
            signIn(destination, machine);
        };
        scroll->setWidget(view);
        detail_->addWidget(scroll);
    } else if (machines_->orderedBadges().empty()) {
        detail_->addWidget(
            emptyState(detail_, "No remote computers",
                       "Each one’s sessions carry its icon, and Corvane installs nothing there.",
                       [this] { startAdding(); }));
    } else {
        detail_->addWidget(emptyState(detail_, "No computer selected",
                                      "Select a computer to see how it is reached and what runs "
                                      "there.",
                                      {}));
    }
}

// Opens the sheet without waiting for it. The result is null when the model or the background is
// missing, and otherwise a sheet that deletes itself on closing.
AddMachineSheet *MachinesSettingsView::startAdding() {
    if (!machines_ || !services_.background)
        return nullptr;
    auto *model = new AddMachineModel(*machines_, *services_.background);
    auto *sheet = new AddMachineSheet(*model, machines_->iconOwners(), window());
    // Ties the model's life to the sheet's: closing the sheet deletes both, and the QPointer below
    // goes null.
    model->setParent(sheet);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    QPointer<AddMachineModel> adding(model);
    // The computer just added is the one shown, once the service lists it.
    model->onAddedHere = [pane = QPointer<MachinesSettingsView>(this)](const MachineID &added) {
        if (pane)
            pane->select(added);
    };
    // The destination is read when sign-in is asked for, so it is the one the model holds at that
    // moment. No computer is passed along, so nothing is connected when this sign-in ends.
    sheet->onSignIn = [this, adding] {
        if (adding)
            signIn(adding->destination());
    };
    sheet->open();
    return sheet;
}

SignInSheet *MachinesSettingsView::signIn(const std::string &destination,
                                          std::optional<MachineID> connectWhenDone) {
    if (!machines_ || !services_.terminals || !services_.sleeper)
        return nullptr;
    const core::SignInCommand command =
        machines_->service().signIn(AddMachineModel::trimmed(destination));
    // Sign-in can be started from the Add sheet, which is itself modal. Taking the active modal
    // widget as parent puts the new sheet above it; under the plain window it would compete with a
    // sheet that blocks that window.
    QWidget *over =
        QApplication::activeModalWidget() ? QApplication::activeModalWidget() : window();
    auto *sheet =
        new SignInSheet(command, *services_.terminals, services_.home, *services_.sleeper, over);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // finished is emitted whether the sheet was accepted or rejected, so the connection is tried
    // after either. With the pane as context object, nothing happens if the pane is destroyed
    // first.
    if (connectWhenDone)
        connect(
            sheet, &QDialog::finished, this,
            [machines = machines_, background = services_.background, machine = *connectWhenDone] {
                if (!machines)
                    return;
                // The QPointer is checked here, and the background work receives just the service
                // pointer and the identifier, so it doesn't touch the model.
                MachineServicePort *service = &machines->service();
                detach(offMain(*background, [service, machine] { service->connect(machine); }),
                       "connecting a computer after its sign-in");
            });
    sheet->open();
    return sheet;
}

void MachinesSettingsView::askToRemove(const MachineID &machine) {
    if (!machines_ || !services_.background)
        return;
    // Takes a copy of the status, because the coroutine needs it after a wait during which the
    // model's list may change.
    auto status = machines_->status(machine);
    if (!status)
        return;
    detach(prepareRemoval(machine, std::move(*status), removal_.begin()),
           "asking to remove a computer");
}

// Takes its arguments by value: they live in the coroutine's frame, whereas references could
// dangle once it is suspended. After the wait the token is tested before machines_, because that
// member can't be read if the pane is gone.
QCoro::Task<> MachinesSettingsView::prepareRemoval(MachineID machine, core::MachineStatus status,
                                                   Token token) {
    MachineServicePort *service = &machines_->service();
    auto asking = [service, machine] { return service->removal(machine); };
    const core::MachineRemoval removal = co_await offMain(*services_.background, std::move(asking));
    // Only a pane that went away, or a newer question, ends this one; the computer's status may
    // have changed meanwhile, and the dialog is worded from the one it had when asked.
    if (!token.alive() || !machines_)
        co_return;
    // lookup_ is a plain pointer, so the closure carries the QPointer beside it and looks a
    // session up only while the views still exist. A session without a name found this way yields
    // nullopt.
    QPointer<RunViews> alive = runsAlive_;
    const RunLookup *lookup = lookup_;
    auto dialog = MachineWording::removalDialog(
        status.machine.name, removal,
        [alive, lookup](const SessionKey &key) -> std::optional<std::string> {
            if (!alive || !lookup)
                return std::nullopt;
            const auto run = lookup->running(key);
            return run ? std::optional(run->displayName) : std::nullopt;
        });
    // The callback may be unset. With a count of 2 the warning about unsaved files goes in front
    // of the dialog's message, separated by a space; with 0 the message stays as it was.
    if (machines_->unsavedFileCount)
        if (const int count = machines_->unsavedFileCount(machine); count > 0)
            dialog.message = MachineWording::unsavedFilesClose(count, status.machine.name) + " " +
                             dialog.message;
    // The last value records whether the service reported running sessions, and is handed on to
    // the model as stoppingSessions when the removal is confirmed.
    showRemoval({machine, std::move(dialog), !removal.running.empty()});
}

// Shows one question at a time: an earlier dialog is discarded before removing_ is overwritten.
// removing_ holds what is being asked until accepted or rejected arrives, and confirmRemoval acts
// on it.
void MachinesSettingsView::showRemoval(Removing removing) {
    if (removalDialog_)
        removalDialog_->deleteLater();
    removing_ = std::move(removing);
    // The answers come by signal: the dialog is not deleted on close, and goes only once it
    // has given them.
    auto *dialog = new RemoveMachineDialog(removing_->dialog, window());
    dialog->setWindowModality(Qt::WindowModal);
    removalDialog_ = dialog;
    connect(dialog, &QDialog::accepted, this, [this] { confirmRemoval(); });
    connect(dialog, &QDialog::rejected, this, [this] { cancelRemoval(); });
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->open();
}

void MachinesSettingsView::cancelRemoval() {
    removing_.reset();
}

void MachinesSettingsView::confirmRemoval() {
    if (!removing_)
        return;
    // Moved out and reset before the work starts, so a second confirmation finds nothing and can't
    // start the removal twice.
    const Removing removing = std::move(*removing_);
    removing_.reset();
    // Read again now, so a computer renamed since the question appears under its present name. It
    // is taken before the removal because the status may be gone afterwards; without one, the
    // alert reads "The computer wasn't removed".
    std::string name = "The computer";
    if (machines_)
        if (const auto now = machines_->status(removing.machine))
            name = now->machine.name;
    detach(remove(this, machines_, removing.machine, removing.stoppingSessions, std::move(name)),
           "removing a computer");
}

// Works through its parameters instead of members, so the removal and its error report carry on if
// the pane goes away during the wait.
QCoro::Task<> MachinesSettingsView::remove(QPointer<MachinesSettingsView> pane,
                                           QPointer<MachinesModel> machines, MachineID machine,
                                           bool stoppingSessions, std::string name) {
    if (!machines)
        co_return;
    // Taken before the wait, so an alert can still find the window if just the pane has gone. It
    // turns null if the window goes as well.
    QPointer<QWidget> over = pane ? pane->window() : nullptr;
    std::optional<std::string> failure;
    // C++ forbids co_await inside a catch block, so the error text is stored here and the alert is
    // awaited after it.
    try {
        co_await machines->remove(machine, stoppingSessions);
    } catch (const std::exception &error) {
        failure = error.what();
    }
    if (failure) {
        Log::ui().notice("a computer was not removed: {}", Log::priv(*failure));
        AlertSpec spec{name + " wasn't removed", *failure, {"OK"}};
        co_await ModalAlert::ask(std::move(spec), over.data());
        // A failed removal leaves the selection as it is.
        co_return;
    }
    // Both may have been deleted during the wait, so they are tested again before use.
    if (!pane || !machines)
        co_return;
    // Moves on only if the removed computer is still the selected one; a choice made during the
    // wait is left alone.
    if (pane->selection_ == machine) {
        // The service's list that drops the computer may come after this answer.
        std::optional<MachineID> next;
        // Takes the first computer still shown. For example, with A removed from A, B, C, shows()
        // passes over A and B is selected. If none is left, next stays empty and the pane falls
        // back to an empty state.
        for (const auto &status : machines->statuses())
            if (machines->shows(status.id())) {
                next = status.id();
                break;
            }
        pane->select(next);
    }
}

} // namespace corvane::ui
