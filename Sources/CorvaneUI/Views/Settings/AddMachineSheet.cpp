#include "CorvaneUI/Views/Settings/AddMachineSheet.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Machines/AddMachineModel.h"
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Views/Common/SheetFit.h"
#include "CorvaneUI/Views/Settings/MachineChecklist.h"
#include "CorvaneUI/Views/Settings/MachineIconPicker.h"
#include "CorvaneUI/Views/Settings/SettingsForm.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

AddMachineSheet::AddMachineSheet(AddMachineModel &model,
                                 std::map<std::string, std::vector<std::string>> owners,
                                 QWidget *parent)
    : QDialog(parent), model_(&model), owners_(std::move(owners)) {
    setObjectName(QStringLiteral("addMachine"));
    setWindowTitle(QStringLiteral("Add a Remote Computer"));
    setFixedWidth(560);
    SheetFit::follow(*this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(SettingsForm::heading(this, "Add a Remote Computer"));

    auto *form = new QFormLayout;
    auto *destinationRow = new QHBoxLayout;
    destinationRow->setSpacing(4);
    destination_ = new QLineEdit(this);
    destination_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    destination_->setPlaceholderText(QStringLiteral("build-box or ann@192.168.1.20"));
    hosts_ = new QToolButton(this);
    hosts_->setObjectName(QStringLiteral("hosts"));
    hosts_->setIcon(Icons::named("chevron.down"));
    hosts_->setAutoRaise(true);
    hosts_->setPopupMode(QToolButton::InstantPopup);
    // The chevron says it opens a menu; Qt's own arrow beside it would say it twice.
    hosts_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    hosts_->setToolTip(QStringLiteral("Hosts in your ssh config"));
    hosts_->setAccessibleName(QStringLiteral("Hosts in your ssh config"));
    hosts_->setMenu(new QMenu(hosts_));
    // The hosts come a moment after the sheet opens: the chevron takes the field's height, so
    // that the sheet is not resized when it appears.
    hosts_->setSizePolicy(hosts_->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    destinationRow->addWidget(destination_);
    destinationRow->addWidget(hosts_);
    form->addRow(QStringLiteral("Destination:"), destinationRow);
    name_ = new QLineEdit(this);
    form->addRow(QStringLiteral("Name:"), name_);
    icon_ = new QToolButton(this);
    icon_->setObjectName(QStringLiteral("icon"));
    icon_->setFixedSize(28, 20);
    icon_->setIconSize(QSize(16, 16));
    icon_->setAutoRaise(true);
    icon_->setToolTip(QStringLiteral("Choose this computer's icon"));
    icon_->setAccessibleName(QStringLiteral("Icon"));
    form->addRow(QStringLiteral("Icon:"), icon_);
    column->addLayout(form);

    explanation_ = SettingsForm::note(this, "Test checks the computer first. Nothing is saved "
                                            "until Add, and Corvane installs nothing there.");
    column->addWidget(explanation_);
    checks_ = new QWidget(this);
    auto *checks = new QVBoxLayout(checks_);
    checks->setContentsMargins(0, 0, 0, 0);
    checks->addWidget(SettingsForm::divider(checks_));
    checklist_ = new MachineChecklist(checks_);
    checks->addWidget(checklist_);
    column->addWidget(checks_);
    addError_ = SettingsForm::warning(this);
    addError_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(addError_);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    primary_ = new QPushButton(QStringLiteral("Test"), this);
    primary_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(primary_);
    column->addLayout(buttons);

    connect(destination_, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (model_)
            model_->setDestination(text.toStdString());
    });
    connect(destination_, &QLineEdit::returnPressed, this, [this] { perform(); });
    connect(name_, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (model_)
            model_->editName(text.toStdString());
    });
    connect(icon_, &QToolButton::clicked, this, [this] { pickIcon(); });
    connect(primary_, &QPushButton::clicked, this, [this] { perform(); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (model_)
            model_->cancel();
        reject();
    });
    connect(hosts_->menu(), &QMenu::aboutToShow, this, [this] {
        QMenu *menu = hosts_->menu();
        menu->clear();
        if (!model_)
            return;
        for (const std::string &host : model_->hosts())
            menu->addAction(toQString(host), this, [this, host] {
                destination_->setText(toQString(host));
                if (model_)
                    model_->setDestination(host);
            });
    });
    detach(model.loadHosts(), "ssh hosts");
    LiveUpdate::bind(this, [this] { render(); });
}

void AddMachineSheet::perform() {
    if (!model_)
        return;
    if (model_->action() == AddMachineModel::Action::test) {
        model_->test();
        return;
    }
    QPointer<AddMachineSheet> self(this);
    detach(
        [](QPointer<AddMachineSheet> sheet, QPointer<AddMachineModel> model) -> QCoro::Task<> {
            if (!model)
                co_return;
            const bool added = co_await model->add();
            if (added && sheet)
                sheet->accept();
        }(self, model_),
        "adding a computer");
}

MachineIconPicker *AddMachineSheet::pickIcon() {
    if (!model_)
        return nullptr;
    return MachineIconPicker::popUp(icon_, model_->icon(), owners_,
                                    [model = model_](const std::string &symbol) {
                                        if (model)
                                            model->chooseIcon(symbol);
                                    });
}

void AddMachineSheet::render() {
    if (!model_)
        return;
    using Kind = AddMachineModel::Phase::Kind;
    const QString destination = toQString(model_->destination());
    if (destination_->text() != destination)
        destination_->setText(destination);
    hosts_->setVisible(!model_->hosts().empty());
    const QString name = toQString(model_->name());
    if (name_->text() != name)
        name_->setText(name);
    name_->setPlaceholderText(toQString(AddMachineModel::alias(model_->destination())));
    icon_->setIcon(Icons::named(model_->icon()));
    // The button's value for a screen reader, beside its name "Icon".
    icon_->setAccessibleDescription(toQString(MachineWording::iconName(model_->icon())));
    const auto &phase = model_->phase();
    const bool editing = phase.kind == Kind::editing;
    explanation_->setVisible(editing);
    checks_->setVisible(!editing);
    if (!editing) {
        QPointer<AddMachineSheet> self(this);
        checklist_->present({model_->orderedLines(), model_->displayName(),
                             [model = model_](const MachineID &machine) {
                                 return model ? model->machineName(machine) : std::nullopt;
                             },
                             model_->home(), model_->signInLine(),
                             [self] {
                                 if (self && self->onSignIn)
                                     self->onSignIn();
                             },
                             phase.kind == Kind::checking});
    }
    addError_->setVisible(model_->addError().has_value());
    if (const auto &error = model_->addError())
        SettingsForm::setWarning(addError_, *error);
    const bool adds = model_->action() == AddMachineModel::Action::add;
    primary_->setText(adds ? QStringLiteral("Add") : QStringLiteral("Test"));
    primary_->setEnabled(adds ? phase.kind != Kind::adding && !model_->displayName().empty()
                              : model_->canTest());
}

bool AddMachineSheet::event(QEvent *event) {
    // Fitted before the dialog places itself over its window on Show, so that it is placed at
    // the height it keeps: a size changed while the window manager is still placing the sheet
    // can carry it to the screen's corner.
    if (event->type() == QEvent::Show)
        fitHeight();
    const bool handled = QDialog::event(event);
    // A line shown or hidden, or rows made anew, arrives here as a layout request once those
    // rows are on screen; the sheet follows it down as well as up.
    if (event->type() == QEvent::LayoutRequest)
        fitHeight();
    return handled;
}

// Exactly the height the content takes at the sheet's own width. Qt's adjustSize() asks at the
// content's narrower preferred width, where the texts wrap onto more lines, and the column then
// spreads the surplus over its rows: a gap above the title, between the fields.
void AddMachineSheet::fitHeight() {
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > 0 && needed != height())
        resize(width(), needed);
}

} // namespace corvane::ui
