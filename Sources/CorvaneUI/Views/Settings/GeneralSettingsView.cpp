/*
 * Builds one fixed-width column of settings in the constructor and then keeps its controls in step
 * with the models through a single bound function. Data goes both ways: a person's click calls a
 * setter on the model, and the bound function copies the model's values back into the controls.
 * The two helper methods build the radio buttons and the toggles per agent and hand them back,
 * because the bound function needs those pointers. The handlers hold their models as QPointer, so
 * a click does nothing once the model is gone.
 */
#include "CorvaneUI/Views/Settings/GeneralSettingsView.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Settings/SettingsPresentation.h"
#include "CorvaneUI/Usage/PlanUsageWatch.h"
#include "CorvaneUI/Views/Settings/SettingsForm.h"
#include "CorvaneUI/Views/Settings/UpdateSettingsView.h"

#include "model/ListTier.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// Between the form's rows, and around each divider.
constexpr int generalRowSpacing = 6;
constexpr int generalDividerSpace = 8;

// The column's dividers all come from here, so their spacing is changed in one place.
QWidget *spacedDivider(QWidget *parent) {
    return SettingsForm::divider(parent, generalDividerSpace, generalRowSpacing);
}

} // namespace

// `planUsage` and `updates` may be null, and each then leaves out its part together with the
// divider above it. `usage` is only handed on to the update settings.
GeneralSettingsView::GeneralSettingsView(AppSettings &settings, PlanUsageWatch *planUsage,
                                         AppUpdates *updates, UsageCounters *usage,
                                         const WallClock &clock, QWidget *parent)
    : QWidget(parent) {
    setFixedWidth(520);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(generalRowSpacing);
    QPointer<AppSettings> model(&settings);

    // A choice's position in this list is also its button's id in the group, so the list must keep
    // its order between building the buttons and reading them.
    const auto &choices = SettingsPresentation::optionAsMetaChoices();
    QButtonGroup *metaGroup = addMetaChoices(*column, settings);
    column->addWidget(spacedDivider(this));

    auto *mayCopy = new QCheckBox(toQString(SettingsPresentation::programsMayCopyTitle), this);
    column->addWidget(mayCopy);
    column->addWidget(SettingsForm::note(this, SettingsPresentation::programsMayCopyNote));
    connect(mayCopy, &QCheckBox::toggled, this, [model](bool on) {
        if (model)
            model->setProgramsMayCopy(on);
    });
    column->addWidget(spacedDivider(this));

    auto *folds = new QCheckBox(toQString(SettingsPresentation::foldTitle), this);
    column->addWidget(folds);
    // Made without text; the bound function below fills it in.
    QLabel *foldNote = SettingsForm::note(this);
    column->addWidget(foldNote);
    connect(folds, &QCheckBox::toggled, this, [model](bool on) {
        if (model)
            model->setFoldsEarlierSessions(on);
    });

    std::map<ProviderID, QCheckBox *> usageToggles;
    if (planUsage) {
        column->addWidget(spacedDivider(this));
        usageToggles = addPlanUsageToggles(*column, *planUsage);
    }

    if (updates) {
        column->addWidget(spacedDivider(this));
        column->addWidget(new UpdateSettingsView(*updates, usage, clock, this));
    }
    column->addStretch();

    // A QPointer made from null is null too, so the one check below covers a model that was not
    // given and one destroyed since.
    QPointer<PlanUsageWatch> watch(planUsage);
    // Captures by value, since the constructor's locals are gone when this runs again. The
    // captured controls are children of this view.
    LiveUpdate::bind(this, [=] {
        if (!model)
            return;
        // The stored value is matched by its raw text. One that matches no choice leaves the
        // buttons as they were.
        const std::string &raw = model->optionAsMeta();
        for (int index = 0; index < static_cast<int>(choices.size()); ++index)
            if (choices[index].rawValue == raw) {
                const QSignalBlocker blocker(metaGroup);
                metaGroup->button(index)->setChecked(true);
            }
        // setChecked emits toggled when the state changes, and the handler above would then write
        // the value just read back into the model.
        const QSignalBlocker copyBlocker(mayCopy);
        mayCopy->setChecked(model->programsMayCopy());
        const QSignalBlocker foldBlocker(folds);
        folds->setChecked(model->foldsEarlierSessions());
        // The sentence is given the rule's own day counts, so it follows a change of those
        // constants.
        foldNote->setText(toQString(SettingsPresentation::foldExplanation(
            ListTierRule::recentWorkingDays, ListTierRule::returnedWorkingDays)));
        // Has to come after the settings above, which are shown with or without the plan-usage
        // model.
        if (!watch)
            return;
        // The model keeps the hidden agents while a box stands for a shown one, so the test is
        // negated: with only codex in the set, its box is cleared and the one for claudeCode is
        // ticked.
        const std::set<ProviderID> &hidden = watch->hiddenProviders();
        for (const auto &[provider, toggle] : usageToggles) {
            const QSignalBlocker blocker(toggle);
            toggle->setChecked(!hidden.contains(provider));
        }
    });
}

// Leaves all the buttons unchecked; the constructor's bound function ticks the stored choice.
QButtonGroup *GeneralSettingsView::addMetaChoices(QVBoxLayout &column, AppSettings &settings) {
    QPointer<AppSettings> model(&settings);
    auto *metaRow = new QFormLayout;
    auto *metaChoices = new QVBoxLayout;
    auto *metaGroup = new QButtonGroup(this);
    const auto &choices = SettingsPresentation::optionAsMetaChoices();
    for (int index = 0; index < static_cast<int>(choices.size()); ++index) {
        auto *button = new QRadioButton(toQString(choices[index].label), this);
        // The id is given explicitly because QButtonGroup otherwise hands out negative ids, which
        // could not index the choices.
        metaGroup->addButton(button, index);
        metaChoices->addWidget(button);
    }
    metaRow->addRow(toQString(SettingsPresentation::optionAsMetaTitle), metaChoices);
    column.addLayout(metaRow);
    column.addWidget(SettingsForm::note(this, SettingsPresentation::optionAsMetaNote));
    // idClicked comes from a person's click and not from setChecked, so showing the stored choice
    // does not store it again. The id leads straight back to the raw value: button 1 stores that
    // of the second choice.
    connect(metaGroup, &QButtonGroup::idClicked, this, [model](int index) {
        if (model)
            model->setOptionAsMeta(SettingsPresentation::optionAsMetaChoices()[index].rawValue);
    });
    return metaGroup;
}

// The toggles come back unchecked and keyed by agent, for the bound function to set from the
// hidden agents.
std::map<ProviderID, QCheckBox *>
GeneralSettingsView::addPlanUsageToggles(QVBoxLayout &column, PlanUsageWatch &planUsage) {
    std::map<ProviderID, QCheckBox *> toggles;
    auto *usageRow = new QFormLayout;
    auto *usageColumn = new QVBoxLayout;
    usageColumn->setSpacing(6);
    QPointer<PlanUsageWatch> watch(&planUsage);
    for (ProviderID provider : {ProviderID::claudeCode, ProviderID::codex}) {
        auto *toggle = new QCheckBox(toQString(std::string(displayName(provider))), this);
        toggle->setIcon(QIcon(Icons::agentMark(provider, 12, palette().color(QPalette::WindowText),
                                               Colors::isDark(palette()), devicePixelRatioF())));
        toggle->setIconSize(QSize(12, 12));
        usageColumn->addWidget(toggle);
        toggles[provider] = toggle;
        connect(toggle, &QCheckBox::toggled, this, [watch, provider](bool on) {
            if (watch)
                watch->setShows(on, provider);
        });
    }
    usageRow->addRow(toQString(SettingsPresentation::planUsageTitle), usageColumn);
    column.addLayout(usageRow);
    column.addWidget(SettingsForm::note(this, SettingsPresentation::planUsageNote));
    return toggles;
}

} // namespace corvane::ui
