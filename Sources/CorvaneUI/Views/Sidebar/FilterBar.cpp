/*
 * Shows the window's session filter as a machine button with a menu and a checkable chip, and
 * turns clicks on them into a whole new filter. The functions in FilterBarPresentation work out
 * words, symbols and menu choices from the scope and the badges alone, and the widget copies their
 * results into Qt objects. present() stores the filter that later clicks start from, so a click
 * before the first present(), or while onFilterChange is empty, reports nothing. A click leaves
 * the stored filter as it was; only the next present() replaces it.
 */
#include "CorvaneUI/Views/Sidebar/FilterBar.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/QtText.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace corvane::ui {

namespace {

// Used both for the chip's icon size and for the pixmaps drawn into its icon, so the two stay
// equal when it changes.
constexpr int archivedIconSide = 12;

} // namespace

namespace FilterBarPresentation {

namespace {

// Gives null for no scope, for this computer, and for a machine that is not in the list. The
// result points into `machines`, so it must not be kept beyond that vector.
const MachineBadge *badgeOf(const std::optional<MachineScope> &scope,
                            const std::vector<MachineBadge> &machines) {
    if (!scope || !scope->machine())
        return nullptr;
    for (const MachineBadge &badge : machines)
        if (badge.machine == *scope->machine())
            return &badge;
    return nullptr;
}

} // namespace

// A scope has three states: empty means everywhere, a value without a machine means this computer,
// and a value with a machine means that remote one. This computer has to be tested first, because
// badgeOf() answers null for it just as it does for everywhere.
std::string machineTitle(const std::optional<MachineScope> &scope,
                         const std::vector<MachineBadge> &machines) {
    if (scope && !scope->machine())
        return "This computer";
    const MachineBadge *badge = badgeOf(scope, machines);
    return badge ? badge->name : "Everywhere";
}

std::string machineSymbol(const std::optional<MachineScope> &scope,
                          const std::vector<MachineBadge> &machines) {
    if (scope && !scope->machine())
        return "laptopcomputer";
    const MachineBadge *badge = badgeOf(scope, machines);
    return badge ? badge->icon : "network";
}

std::string machineHelp(const std::optional<MachineScope> &scope,
                        const std::vector<MachineBadge> &machines) {
    if (!scope)
        return "Showing sessions everywhere";
    return "Showing sessions on " + machineTitle(scope, machines);
}

// An empty scope compared with a plain value is unequal, so without a scope only the first choice
// is marked. With an empty scope and two badges this gives four choices, the first chosen and the
// divider after the second. A scope whose machine is not in the list marks none.
std::vector<MachineFilterChoice> machineChoices(const std::optional<MachineScope> &scope,
                                                const std::vector<MachineBadge> &machines) {
    std::vector<MachineFilterChoice> choices;
    choices.push_back({std::nullopt, "Everywhere", "network", !scope});
    choices.push_back({MachineScope::thisMac(), "This computer", "laptopcomputer",
                       scope == MachineScope::thisMac(), true});
    for (const MachineBadge &badge : machines) {
        const MachineScope choice = MachineScope::machine(badge.machine);
        choices.push_back({choice, badge.name, badge.icon, scope == choice});
    }
    return choices;
}

std::string archivedHelp(bool showsArchived) {
    return showsArchived ? "Showing sessions archived here in Corvane. Click to hide them."
                         : "Show sessions archived here in Corvane";
}

} // namespace FilterBarPresentation

FilterBar::FilterBar(QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    machine_ = new QToolButton;
    machine_->setAutoRaise(true);
    machine_->setPopupMode(QToolButton::InstantPopup);
    machine_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    machine_->setIconSize(QSize(14, 14));
    machine_->setStyleSheet("QToolButton::menu-indicator { image: none; width: 0; }");
    machine_->setAccessibleName("Where sessions run");
    // QToolButton::setMenu does not take ownership, so the button is made the menu's parent here.
    menu_ = new QMenu(machine_);
    menu_->setTitle("Where sessions run");
    machine_->setMenu(menu_);
    row->addWidget(machine_);

    archived_ = new QToolButton;
    archived_->setAutoRaise(true);
    archived_->setCheckable(true);
    archived_->setText("Archived");
    archived_->setIconSize(QSize(archivedIconSide, archivedIconSide));
    archived_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QFont caption = archived_->font();
    // One point smaller than the button's own font but never below 7: 9 becomes 8, while 7.5
    // becomes 7. A font sized in pixels reports -1 and also ends at 7.
    caption.setPointSizeF(std::max(7.0, caption.pointSizeF() - 1));
    archived_->setFont(caption);
    styleArchived();
    // Listens to clicked rather than toggled, because setChecked() in presentArchived() emits
    // toggled and would report a presented filter back as if the user had changed it.
    connect(archived_, &QToolButton::clicked, this, [this](bool on) {
        if (!filter_ || !onFilterChange)
            return;
        SessionFilter changed = *filter_;
        changed.showArchived = on;
        onFilterChange(std::move(changed));
    });
    row->addWidget(archived_);
}

// The filter is stored and the chip updated before the early return below, since either may have
// changed while the computers and the scope stayed the same.
void FilterBar::present(const FilterBarState &state) {
    filter_ = state.filter;
    const auto &scope = state.filter.machine;
    presentArchived(state);
    // The list is presented on every change of the index: the computers' menu and its icons
    // are made again only when the computers or the chosen one changed.
    if (shownMachines_ && shownMachines_->first == scope &&
        shownMachines_->second == state.machines)
        return;
    shownMachines_ = std::pair(scope, state.machines);
    machine_->setVisible(!state.machines.empty());
    const QString title = toQString(FilterBarPresentation::machineTitle(scope, state.machines));
    machine_->setIcon(Icons::named(FilterBarPresentation::machineSymbol(scope, state.machines)));
    machine_->setText(title);
    machine_->setToolTip(toQString(FilterBarPresentation::machineHelp(scope, state.machines)));
    machine_->setAccessibleDescription(title);

    menu_->clear();
    // An action group is exclusive by default, so checking one choice unchecks the others in it.
    auto *group = new QActionGroup(menu_);
    for (const MachineFilterChoice &choice :
         FilterBarPresentation::machineChoices(scope, state.machines)) {
        QAction *action = menu_->addAction(Icons::named(choice.symbol), toQString(choice.title));
        action->setCheckable(true);
        action->setChecked(choice.isChosen);
        group->addAction(action);
        // The scope is copied into the handler because `choice` refers to a vector that lives only
        // as long as this loop. setChecked() above does not emit triggered, so building the menu
        // reports nothing.
        connect(action, &QAction::triggered, this, [this, scope = choice.scope] { choose(scope); });
        if (choice.dividerAfter)
            menu_->addSeparator();
    }
}

// The palette's colours are written into the style sheet and the icon's pixmaps, so neither
// follows a new palette until both are made again.
void FilterBar::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        styleArchived();
}

// A capsule behind the chip: the tint's while on, faint while hovered off. Its words and symbol
// are in the tint while on and in the secondary colour while off. The padding is part of the
// button, so clicking it toggles too.
void FilterBar::styleArchived() {
    const QPalette &colours = palette();
    const QColor tint = Colors::accent(colours);
    const QColor quiet = Colors::secondaryText(colours);
    // The ground is the tint at 15% opacity; css() writes its alpha on the 0 to 255 scale, so 0.15
    // comes out as 38.
    QColor tintGround = tint;
    tintGround.setAlphaF(0.15f);
    const QColor hoverGround = Colors::quaternaryText(colours);
    auto css = [](const QColor &colour) {
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(colour.red())
            .arg(colour.green())
            .arg(colour.blue())
            .arg(colour.alpha());
    };
    archived_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 9px; padding: 2px 6px;"
                       " color: %1; }"
                       "QToolButton:checked { color: %2; background: %3; }"
                       "QToolButton:hover:!checked { background: %4; }")
            .arg(css(quiet), css(tint), css(tintGround), css(hoverGround)));
    // A style sheet's colour does not reach a pixmap, so the icon carries one pixmap for each
    // check state and Qt swaps them when the chip is toggled.
    QIcon icon;
    icon.addPixmap(Icons::tinted("archivebox", archivedIconSide, quiet), QIcon::Normal, QIcon::Off);
    icon.addPixmap(Icons::tinted("archivebox", archivedIconSide, tint), QIcon::Normal, QIcon::On);
    archived_->setIcon(icon);
}

void FilterBar::presentArchived(const FilterBarState &state) {
    archived_->setVisible(state.showsArchived);
    archived_->setChecked(state.filter.showArchived);
    archived_->setToolTip(
        toQString(FilterBarPresentation::archivedHelp(state.filter.showArchived)));
}

// An empty scope is a real choice here and sets the filter to everywhere. The rest of the filter
// is copied over, so the archived setting survives a change of machine.
void FilterBar::choose(std::optional<MachineScope> scope) {
    if (!filter_ || !onFilterChange)
        return;
    SessionFilter changed = *filter_;
    changed.machine = std::move(scope);
    onFilterChange(std::move(changed));
}

} // namespace corvane::ui
