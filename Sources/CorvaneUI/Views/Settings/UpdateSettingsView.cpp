/*
 * Lays out the update controls once and keeps them in step with the updates model. When the model
 * says updates are unavailable, the constructor stops after showing the reason, so there are
 * neither controls nor a binding. Otherwise the switches and the button call the model, and the
 * bound closure reads the model back into the widgets. Showing the view refreshes the model if
 * updates are available.
 */
#include "CorvaneUI/Views/Settings/UpdateSettingsView.h"

#include "CorvaneUI/App/Updates/AppUpdates.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Settings/SettingsPresentation.h"
#include "CorvaneUI/Views/Settings/SettingsForm.h"
#include "CorvaneUI/Views/Settings/UsageSharingView.h"

#include "model/WallClock.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace corvane::ui {

UpdateSettingsView::UpdateSettingsView(AppUpdates &updates, UsageCounters *usage,
                                       const WallClock &clock, QWidget *parent)
    : QWidget(parent), updates_(updates) {
    setObjectName(QStringLiteral("updateSettings"));
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    const auto *unavailable = std::get_if<AppUpdates::Unavailable>(&updates.availability());
    if (unavailable) {
        QLabel *reason = SettingsForm::text(this, unavailable->reason);
        reason->setWordWrap(true);
        form->addRow(QStringLiteral("Updates:"), reason);
        return;
    }
    // The closures below check this QPointer, which turns null when the model is destroyed, so a
    // late signal does nothing.
    QPointer<AppUpdates> model(&updates);
    auto *controls = new QVBoxLayout;
    controls->setSpacing(6);
    auto *daily = new QCheckBox(QStringLiteral("Check for updates every day"), this);
    auto *installs =
        new QCheckBox(QStringLiteral("Download updates and install them when Corvane quits"), this);
    auto *checkRow = new QHBoxLayout;
    checkRow->setSpacing(8);
    auto *checkNow = new QPushButton(QStringLiteral("Check Now"), this);
    QLabel *last = SettingsForm::note(this);
    last->setWordWrap(false);
    checkRow->addWidget(checkNow);
    checkRow->addWidget(last);
    checkRow->addStretch();
    controls->addWidget(daily);
    controls->addWidget(installs);
    controls->addLayout(checkRow);
    form->addRow(QStringLiteral("Updates:"), controls);
    QLabel *explanation = SettingsForm::note(this);
    form->addRow(explanation);
    if (usage) {
        form->addItem(new QSpacerItem(0, 8));
        form->addRow(QStringLiteral("Usage details:"), new UsageSharingView(updates, *usage, this));
    }

    connect(daily, &QCheckBox::toggled, this, [model](bool on) {
        if (model)
            model->setChecksAutomatically(on);
    });
    connect(installs, &QCheckBox::toggled, this, [model](bool on) {
        if (model)
            model->setInstallsAutomatically(on);
    });
    connect(checkNow, &QPushButton::clicked, this, [model] {
        if (model)
            model->checkNow();
    });
    // The widget pointers and the QPointer are copied into the closure, but clock is held by
    // reference and has to outlive this view.
    LiveUpdate::bind(this, [=, &clock] {
        if (!model)
            return;
        const bool checks = model->checksAutomatically();
        const bool installing = model->installsAutomatically();
        {
            // setChecked() sends toggled when the state changes, and without the blockers the
            // handlers above would write the value just read back to the model.
            const QSignalBlocker dailyBlocker(daily);
            daily->setChecked(checks);
            const QSignalBlocker installsBlocker(installs);
            installs->setChecked(installing);
        }
        // Without the daily check the install switch is greyed out, but it keeps the tick that
        // shows the model's value.
        installs->setEnabled(checks);
        const auto checked = SettingsPresentation::lastChecked(model->lastChecked(), clock.now());
        // With no text for the last check the label is hidden, and value_or() gives it an empty
        // string.
        last->setVisible(checked.has_value());
        last->setText(toQString(checked.value_or("")));
        explanation->setText(toQString(
            SettingsPresentation::updateExplanation(checks, installing, model->waitingVersion())));
    });
}

void UpdateSettingsView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Settings changed in the update component's own window show here.
    if (std::holds_alternative<AppUpdates::Available>(updates_.availability()))
        updates_.refresh();
}

} // namespace corvane::ui
