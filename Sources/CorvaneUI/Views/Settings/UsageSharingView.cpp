/*
 * Builds a checkbox with its note, a warning line and a button, then keeps them in step with two
 * models it does not own. A toggle goes to the usage counters, and the box is then set back from
 * what they report, so the stored value wins over the click. A live update writes the same value
 * and shows the warning while automatic checks are off.
 */
#include "CorvaneUI/Views/Settings/UsageSharingView.h"

#include "CorvaneUI/App/Updates/AppUpdates.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Settings/SettingsPresentation.h"
#include "CorvaneUI/Usage/UsageCounters.h"
#include "CorvaneUI/Views/Settings/SettingsForm.h"
#include "CorvaneUI/Views/Settings/WhatIsSentView.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace corvane::ui {

UsageSharingView::UsageSharingView(AppUpdates &updates, UsageCounters &usage, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("usageSharing"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *share = new QCheckBox(toQString(UsageSharingPresentation::switchTitle), this);
    column->addWidget(share);
    column->addWidget(SettingsForm::note(this, UsageSharingPresentation::switchNote));
    QLabel *checksOff =
        SettingsForm::note(this, std::string("ⓘ ") + UsageSharingPresentation::checksOffNote);
    column->addWidget(checksOff);
    auto *show = new QPushButton(toQString(UsageSharingPresentation::showWhatIsSent), this);
    column->addWidget(show, 0, Qt::AlignLeft);

    // The slots and the live update hold guarded pointers, so each does nothing once a model it
    // needs is destroyed.
    QPointer<AppUpdates> model(&updates);
    QPointer<UsageCounters> counters(&usage);
    connect(share, &QCheckBox::toggled, this, [counters, share](bool on) {
        if (!counters)
            return;
        counters->setSharingFromSettings(on);
        // Counting off: the call changes nothing and the switch keeps the stored value.
        const QSignalBlocker blocker(share);
        share->setChecked(counters->sharing());
    });
    connect(show, &QPushButton::clicked, this, [this, model, counters] {
        if (model && counters)
            WhatIsSentView::open(*model, *counters, window());
    });
    LiveUpdate::bind(this, [=] {
        if (!model || !counters)
            return;
        // Without the blocker, writing the model's value into the box would emit toggled() and be
        // taken for a user's choice, calling setSharingFromSettings() again.
        const QSignalBlocker blocker(share);
        share->setChecked(counters->sharing());
        checksOff->setVisible(!model->checksAutomatically());
    });
}

} // namespace corvane::ui
