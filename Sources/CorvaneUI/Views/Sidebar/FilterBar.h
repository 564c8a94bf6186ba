#pragma once

#include "CorvaneUI/Machines/MachineBadge.h"

#include "model/SessionFilter.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QToolButton;

namespace corvane::ui {

// One choice of the machine filter's menu.
struct MachineFilterChoice {
    std::optional<MachineScope> scope{};
    std::string title{};
    std::string symbol{};
    bool isChosen = false;
    // A divider follows the choice.
    bool dividerAfter = false;
    bool operator==(const MachineFilterChoice &) const = default;
};

// What the filter bar shows for the window's list filter.
struct FilterBarState {
    SessionFilter filter;
    // The remote computers that can be chosen, in their order.
    std::vector<MachineBadge> machines{};
    bool showsArchived = false;
};

// The words and symbols of the sidebar's filter bar: where the listed sessions run, and whether
// archived sessions join the list.
namespace FilterBarPresentation {

// "Everywhere", "This computer", or the chosen computer's name ("Everywhere" once it is gone).
std::string machineTitle(const std::optional<MachineScope> &scope,
                         const std::vector<MachineBadge> &machines);
std::string machineSymbol(const std::optional<MachineScope> &scope,
                          const std::vector<MachineBadge> &machines);
std::string machineHelp(const std::optional<MachineScope> &scope,
                        const std::vector<MachineBadge> &machines);
std::vector<MachineFilterChoice> machineChoices(const std::optional<MachineScope> &scope,
                                                const std::vector<MachineBadge> &machines);
std::string archivedHelp(bool showsArchived);

} // namespace FilterBarPresentation

// The bar at the trailing end of the list's header: the machine filter (only when there are
// remote computers) and the "Archived" chip. It writes the whole filter back through
// `onFilterChange` and keeps nothing of its own.
class FilterBar : public QWidget {
public:
    explicit FilterBar(QWidget *parent = nullptr);

    void present(const FilterBarState &state);

    std::function<void(SessionFilter)> onFilterChange;

    QToolButton *machineButton() const { return machine_; }
    QToolButton *archivedChip() const { return archived_; }
    QMenu *machineMenu() const { return menu_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void choose(std::optional<MachineScope> scope);
    void presentArchived(const FilterBarState &state);
    void styleArchived();

    QToolButton *machine_;
    QMenu *menu_;
    QToolButton *archived_;
    std::optional<SessionFilter> filter_;
    // The computers and the chosen one, as the computers' button and menu show them.
    std::optional<std::pair<std::optional<MachineScope>, std::vector<MachineBadge>>> shownMachines_;
};

} // namespace corvane::ui
