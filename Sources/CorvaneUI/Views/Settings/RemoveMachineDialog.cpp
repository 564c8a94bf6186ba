/*
 * Lays out the question from wording the caller hands in and gives the answer as the dialog's
 * result: the removing button accepts, Cancel rejects. Nothing is removed here, so the code that
 * opens the dialog has to act on that result.
 */
#include "CorvaneUI/Views/Settings/RemoveMachineDialog.h"

#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/SheetFit.h"
#include "CorvaneUI/Views/Settings/SettingsForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::ui {

RemoveMachineDialog::RemoveMachineDialog(const MachineWording::RemovalDialog &dialog,
                                         QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("removeMachine"));
    setWindowTitle(toQString(dialog.title));
    setFixedWidth(460);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto *top = new QHBoxLayout;
    top->setSpacing(14);
    auto *mark = new QLabel(QStringLiteral("⚠"), this);
    QFont big = mark->font();
    big.setPointSize(28);
    mark->setFont(big);
    QPalette orange = mark->palette();
    orange.setColor(QPalette::WindowText, SettingsForm::orange());
    mark->setPalette(orange);
    top->addWidget(mark, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(SettingsForm::heading(this, dialog.title));
    QLabel *message = SettingsForm::callout(this, dialog.message);
    texts->addWidget(message);
    // The stretch gives the texts the width the mark leaves, so a long message wraps and the sheet
    // grows in height: 460 less two margins of 20 and the gap of 14 is 406, shared with the mark.
    top->addLayout(texts, 1);
    column->addLayout(top);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *confirm = new QPushButton(toQString(dialog.confirm), this);
    confirm->setObjectName(QStringLiteral("confirm"));
    // Return must not remove a computer: neither button is the default.
    cancel->setAutoDefault(false);
    // Qt makes a push button in a QDialog auto-default unless told otherwise, so a button added
    // later needs the same call.
    confirm->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    SheetFit::follow(*this);
}

} // namespace corvane::ui
