/*
 * Shows one computer's settings and state and sends the edits made to them. The constructor builds
 * the widgets and fills the name and destination once; render(), bound last, refreshes the rest
 * from the machines model. Edits go through change() to send(), which runs the service's update
 * off the main thread and shows a failure at the bottom of the view. Connecting and disconnecting
 * also run off the main thread, but without writing to that line. Each agent's block has its own
 * model and its own bound function.
 */
#include "CorvaneUI/Views/Settings/MachineDetailView.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Machines/AddMachineModel.h"
#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Machines/RemoteToolModel.h"
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Views/Common/BusySpinner.h"
#include "CorvaneUI/Views/Settings/MachineChecklist.h"
#include "CorvaneUI/Views/Settings/MachineIconPicker.h"
#include "CorvaneUI/Views/Settings/SettingsForm.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

// `machine_` is set before the body runs because makeTool() and the first fill look the computer
// up by it.
MachineDetailView::MachineDetailView(MachineID machine, MachinesModel &machines,
                                     Background &background, Sleeper &sleeper, QWidget *parent)
    : QWidget(parent), machine_(std::move(machine)), machines_(&machines), background_(background) {
    setObjectName(QStringLiteral("machineDetail"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);
    column->addLayout(makeHeader());

    auto *form = new QFormLayout;
    auto *destinationColumn = new QVBoxLayout;
    destinationColumn->setSpacing(3);
    destination_ = new QLineEdit(this);
    destination_->setPlaceholderText(QStringLiteral("Destination"));
    destination_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    destinationColumn->addWidget(destination_);
    destinationColumn->addWidget(
        SettingsForm::caption(this, "What ssh is given. Checked again at the next connect."));
    form->addRow(QStringLiteral("Destination:"), destinationColumn);
    autoConnect_ = new QCheckBox(QStringLiteral("Connect automatically"), this);
    form->addRow(QString(), autoConnect_);
    column->addLayout(form);

    // Only the empty row is made here; render() fills it with the buttons that fit the computer's
    // state.
    connection_ = new QWidget(this);
    connectionRow_ = new QHBoxLayout(connection_);
    connectionRow_->setContentsMargins(0, 0, 0, 0);
    connectionRow_->setSpacing(8);
    column->addWidget(connection_);

    // The heading and the list share one widget, so render() can hide both at once when no
    // checklist is known.
    checks_ = new QWidget(this);
    auto *checks = new QVBoxLayout(checks_);
    checks->setContentsMargins(0, 0, 0, 0);
    checks->setSpacing(8);
    checks->addWidget(SettingsForm::heading(checks_, "Checklist, as it last ran"));
    checklist_ = new MachineChecklist(checks_);
    checks->addWidget(checklist_);
    column->addWidget(checks_);

    auto *agents = new QVBoxLayout;
    agents->setSpacing(12);
    agents->addWidget(SettingsForm::heading(this, "Agents there"));
    // Each call also adds its "In use" label to `inUse_`, which render() walks through.
    for (ProviderID provider : {ProviderID::claudeCode, ProviderID::codex})
        agents->addWidget(makeTool(provider, sleeper));
    agents->addWidget(SettingsForm::caption(
        this, "Extra arguments are set in Settings › Agents, and apply on every computer."));
    column->addLayout(agents);

    auto *copy = new QVBoxLayout;
    copy->setSpacing(8);
    copy->addWidget(SettingsForm::heading(this, "Copy on this computer"));
    mirror_ = SettingsForm::text(this);
    mirror_->setWordWrap(true);
    copy->addWidget(mirror_);
    column->addLayout(copy);

    // Stays hidden until send() has a failure to show.
    problem_ = SettingsForm::warning(this);
    problem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problem_->hide();
    column->addWidget(problem_);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    auto *remove = new QPushButton(QStringLiteral("Remove Computer…"), this);
    bottom->addWidget(remove);
    column->addLayout(bottom);
    column->addStretch();

    // `onRemove` is looked up at the click, so it can be set after construction. While it is
    // empty, the button does nothing.
    connect(remove, &QPushButton::clicked, this, [this] {
        if (onRemove)
            onRemove();
    });
    // Connecting before the fields are filled sends nothing, because setText does not emit
    // returnPressed.
    followFields();

    // The fields start from the computer as it is now and keep what is typed afterwards.
    if (const auto status = machines.status(machine_)) {
        name_->setText(toQString(status->machine.name));
        destination_->setText(toQString(status->machine.destination));
    }
    // Bound last, since render() uses the widgets made above without checking that they exist.
    LiveUpdate::bind(this, [this] { render(); });
}

// The layout comes back without a parent and is taken over by the column it is added to. It also
// makes `icon_`, `name_` and `state_`, which the rest of the class relies on.
QHBoxLayout *MachineDetailView::makeHeader() {
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    icon_ = new QToolButton(this);
    icon_->setObjectName(QStringLiteral("icon"));
    icon_->setFixedSize(44, 40);
    icon_->setIconSize(QSize(26, 26));
    icon_->setToolTip(QStringLiteral("Choose this computer's icon"));
    icon_->setAccessibleName(QStringLiteral("Icon"));
    connect(icon_, &QToolButton::clicked, this, [this] { pickIcon(); });
    header->addWidget(icon_);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    name_ = new QLineEdit(this);
    name_->setPlaceholderText(QStringLiteral("Name"));
    name_->setFrame(false);
    QFont big = name_->font();
    // Scales the style's own size instead of fixing one: a 10 point font becomes 14 point.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    name_->setFont(big);
    titles->addWidget(name_);
    state_ = SettingsForm::note(this);
    state_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titles->addWidget(state_);
    header->addLayout(titles, 1);
    return header;
}

// The two text fields are sent on Return, so a half-typed name or destination does not reach the
// service. The check box is sent as soon as it changes.
void MachineDetailView::followFields() {
    connect(name_, &QLineEdit::returnPressed, this, [this] {
        const std::string typed = AddMachineModel::trimmed(name_->text().toStdString());
        // A name of nothing but blanks is not sent. The stored name is put back, so the field does
        // not stay empty.
        if (typed.empty()) {
            if (machines_)
                if (const auto status = machines_->status(machine_))
                    name_->setText(toQString(status->machine.name));
            return;
        }
        change({core::MachineChange::Name{typed}});
    });
    connect(destination_, &QLineEdit::returnPressed, this, [this] {
        change({core::MachineChange::Destination{
            AddMachineModel::trimmed(destination_->text().toStdString())}});
    });
    // toggled is also emitted when code changes the box, which is why render() blocks signals
    // around its own setChecked.
    connect(autoConnect_, &QCheckBox::toggled, this,
            [this](bool on) { change({core::MachineChange::AutoConnect{on}}); });
}

// One agent's block: what the last connect used, and a path there to start it from instead.
QWidget *MachineDetailView::makeTool(ProviderID provider, Sleeper &sleeper) {
    auto *block = new QWidget(this);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *title = new QHBoxLayout;
    auto *mark = new QLabel(block);
    mark->setPixmap(Icons::agentMark(provider, 13, palette().color(QPalette::WindowText),
                                     Colors::isDark(palette()), devicePixelRatioF()));
    title->addWidget(mark);
    title->addWidget(SettingsForm::text(block, std::string(displayName(provider))));
    title->addStretch();
    column->addLayout(title);
    auto *form = new QFormLayout;
    QLabel *inUse = SettingsForm::note(block);
    inUse->setWordWrap(false);
    inUse->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Kept with its agent because the text comes from the computer's facts, which render() reads.
    inUse_.emplace_back(provider, inUse);
    form->addRow(QStringLiteral("In use:"), inUse);
    auto *start = new QVBoxLayout;
    start->setSpacing(3);
    auto *path = new QLineEdit(block);
    path->setPlaceholderText(QStringLiteral("The login shell's PATH"));
    path->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QLabel *line = SettingsForm::caption(block);
    QLabel *notSaved = SettingsForm::warning(block);
    start->addWidget(path);
    start->addWidget(line);
    start->addWidget(notSaved);
    form->addRow(QStringLiteral("Start from:"), start);
    column->addLayout(form);

    auto *model =
        new RemoteToolModel(provider, machine_, machines_->service(), background_, sleeper, block);
    // The stored path goes to the field and to the model separately, since setText does not emit
    // textEdited and the model would otherwise not hear of it. Without a stored path the field
    // stays empty and shows its placeholder.
    if (const auto status = machines_->status(machine_))
        if (const auto found = status->machine.executables.find(provider);
            found != status->machine.executables.end()) {
            path->setText(toQString(found->second));
            model->setPath(found->second);
        }
    connect(path, &QLineEdit::textEdited, model,
            [model](const QString &text) { model->setPath(text.toStdString()); });
    // The name is looked up when Return is pressed, so a computer renamed since then is called by
    // its new name. "the computer" stands in when no name is found.
    connect(path, &QLineEdit::returnPressed, model, [this, model] {
        const auto name = machines_ ? machines_->name(machine_) : std::nullopt;
        model->save(name.value_or("the computer"));
    });
    QPointer<MachinesModel> machines = machines_;
    const MachineID machine = machine_;
    // Works apart from render(): this function shows what the agent's own model has found out
    // about the path, and why a path was not saved.
    LiveUpdate::bind(block, [model, line, notSaved, machines, machine, this] {
        const std::string name =
            (machines ? machines->name(machine) : std::nullopt).value_or("the computer");
        // The model answers the sentence together with whether it is a warning, and that flag
        // alone chooses between orange and the secondary text colour.
        const auto [text, warns] = RemoteToolModel::line(model->checked(), name);
        line->setText(toQString(text));
        QPalette shade = line->palette();
        shade.setColor(QPalette::WindowText,
                       warns ? SettingsForm::orange() : Colors::secondaryText(palette()));
        line->setPalette(shade);
        // The reason is optional: without one the label is hidden and its old text does not
        // matter.
        notSaved->setVisible(model->notSaved().has_value());
        if (const auto &reason = model->notSaved())
            SettingsForm::setWarning(notSaved, *reason);
    });
    return block;
}

// Without the model or a status for this computer it returns early and leaves what was last shown.
void MachineDetailView::render() {
    if (!machines_)
        return;
    const auto status = machines_->status(machine_);
    if (!status)
        return;
    icon_->setIcon(Icons::named(status->machine.icon));
    icon_->setAccessibleDescription(toQString(MachineWording::iconName(status->machine.icon)));
    state_->setText(toQString(MachineWording::stateLine(*status)));
    {
        // Without the blocker, showing a changed value would run the toggled handler and send the
        // same value back to the service as an edit.
        const QSignalBlocker blocker(autoConnect_);
        autoConnect_->setChecked(status->machine.autoConnect);
    }
    // The row is rebuilt each time because its buttons depend on the state. The stretch at its end
    // is an item without a widget, for which widget() is null and the delete does nothing.
    while (QLayoutItem *item = connectionRow_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    using Kind = core::MachineState::Kind;
    const auto &state = status->state;
    // Adds to the end of the row, so the order of the calls below is the order on screen.
    auto button = [this](const char *title, std::function<void()> act) {
        auto *made = new QPushButton(toQString(title), connection_);
        connect(made, &QPushButton::clicked, this, std::move(act));
        connectionRow_->addWidget(made);
    };
    MachinesModel *machines = machines_;
    const MachineID machine = machine_;
    Background *background = &background_;
    // Takes the service's method as a pointer to member, so that connecting and disconnecting
    // share the same way off the main thread.
    auto run = [machines, machine,
                background](void (MachineServicePort::*call)(const MachineID &)) {
        MachineServicePort *service = &machines->service();
        auto calling = [service, call, machine] { (service->*call)(machine); };
        // The coroutine gets the pool and the job as parameters and captures nothing. Parameters
        // are copied into the coroutine's frame, while captures would live in the lambda object,
        // which is gone at the end of this statement although the coroutine may still be
        // suspended.
        detach(
            [](Background *pool, std::function<void()> job) -> QCoro::Task<> {
                co_await offMain(*pool, std::move(job));
            }(background, calling),
            "connecting a computer");
    };
    // Other kinds of attention get no sign-in button. The destination is copied into the handler
    // because `status` ends with this call.
    if (state.kind == Kind::needsYou &&
        state.attention.kind == core::MachineAttention::Kind::signIn)
        button("Sign In…", [this, destination = status->machine.destination] {
            if (onSignIn)
                onSignIn(destination);
        });
    // A computer waiting for its sign-in counts as under way, so its row reads "Sign In…" and then
    // "Disconnect". One that needs the person for another reason gets "Connect", like every state
    // not named here.
    if (state.kind == Kind::connecting || state.kind == Kind::connected ||
        (state.kind == Kind::needsYou &&
         state.attention.kind == core::MachineAttention::Kind::signIn))
        button("Disconnect", [run] { run(&MachineServicePort::disconnect); });
    else
        button("Connect", [run] { run(&MachineServicePort::connect); });
    if (state.kind == Kind::connecting)
        connectionRow_->addWidget(new BusySpinner(QStringLiteral("Connecting…"), connection_));
    // Takes up the rest of the width, which keeps the buttons at the left.
    connectionRow_->addStretch();

    checks_->setVisible(!status->checklist.empty());
    // The sign-in sentence and its action are left empty and `checking` keeps its default of
    // false. A check that was still pending when the list was stored therefore reads as not run
    // here, and no sign-in button appears. The home directory is passed only when the computer's
    // facts are known.
    if (!status->checklist.empty())
        checklist_->present({status->checklist,
                             status->machine.name,
                             [machines = machines_](const MachineID &id) {
                                 return machines ? machines->name(id) : std::nullopt;
                             },
                             status->facts ? std::optional(status->facts->home) : std::nullopt,
                             std::nullopt,
                             {}});
    for (const auto &[provider, label] : inUse_)
        label->setText(toQString(RemoteToolModel::inUse(status->facts, provider)));
    mirror_->setText(toQString(
        MachineWording::mirrorSentence(status->machine.name, status->mirror.bytesOnDisk)));
}

// Answers null, and opens nothing, when the model is gone or does not know this computer.
MachineIconPicker *MachineDetailView::pickIcon() {
    if (!machines_)
        return nullptr;
    const auto status = machines_->status(machine_);
    if (!status)
        return nullptr;
    // The picker's callback holds the view weakly, so an icon chosen after the view is gone
    // changes nothing.
    QPointer<MachineDetailView> self(this);
    return MachineIconPicker::popUp(icon_, status->machine.icon, machines_->iconOwners(machine_),
                                    [self](const std::string &symbol) {
                                        if (self)
                                            self->change({core::MachineChange::Icon{symbol}});
                                    });
}

// Returns without waiting for the service; the outcome shows up later through send().
void MachineDetailView::change(core::MachineChange change) {
    detach(send(std::move(change)), "a computer edit");
}

// Runs on the main thread except for the update itself. What the job needs is copied into locals
// first, so that it does not reach into the view from another thread.
QCoro::Task<> MachineDetailView::send(core::MachineChange change) {
    // Taken before the first suspension, while the view is sure to exist.
    QPointer<MachineDetailView> self(this);
    if (!machines_)
        co_return;
    MachineServicePort *service = &machines_->service();
    const MachineID machine = machine_;
    std::optional<std::string> problem;
    // An exception thrown by the update comes out of the co_await and is kept as text, so that
    // success and failure both go on to the same lines below.
    try {
        auto updating = [service, machine, change] { service->update(machine, change); };
        co_await offMain(background_, std::move(updating));
    } catch (const std::exception &error) {
        problem = error.what();
    }
    // The view may have been closed while the update ran, and `problem_` would have gone with it.
    if (!self)
        co_return;
    // A successful edit also hides the message left by an earlier one.
    problem_->setVisible(problem.has_value());
    if (problem)
        SettingsForm::setWarning(problem_, *problem);
}

} // namespace corvane::ui
