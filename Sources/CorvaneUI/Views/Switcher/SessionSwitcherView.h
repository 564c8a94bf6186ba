#pragma once

#include "CorvaneUI/Views/Common/FloatingCard.h"
#include "CorvaneUI/Views/Sidebar/SessionListBinding.h"

#include "model/Date.h"

#include <QWidget>

#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QToolButton;

namespace corvane {
class WallClock;
} // namespace corvane

namespace corvane::ui {

class MachinesModel;
class ProjectSections;
class WindowArtifacts;
class WindowMachines;
class WindowSwitcher;
class TabOpening;
class WindowTabs;
class SwitcherListModel;
struct SwitcherLine;

// The quick switcher's panel: a card at the top of the window over a faint scrim, with the
// search field, the folder, page and session rows and a footer of key hints. It shows while
// the window model says the switcher is up and hands every choice back to it; it searches
// nothing itself.
class SessionSwitcherView final : public FloatingCard {
public:
    // What the panel reads besides the window's facets, all of which outlive the window: the
    // clock of its rows' dates, the runs its rows tell of, whether sessions can start (not
    // without a runner), and the computers the window shows.
    struct Services {
        const WallClock *clock = nullptr;
        SessionListBinding::Runs runs{};
        bool startsSessions = false;
        const MachinesModel *machines = nullptr;
    };

    // The window's parts the panel reads and hands its choices to: its computers' badges and
    // paths, its projects' names, the switcher's search, the tabs that show and hide it, and the
    // published pages.
    struct Facets {
        const WindowMachines &machines;
        const ProjectSections &projects;
        WindowSwitcher &switcher;
        WindowTabs &tabs;
        TabOpening &opening;
        WindowArtifacts &artifacts;
    };
    // Puts the panel over `host` (the window's content), following the window's switcher.
    static SessionSwitcherView *attach(QWidget &host, const Facets &facets,
                                       const Services &services);

    SessionSwitcherView(QWidget &host, const Facets &facets, const Services &services);

    QLineEdit *field() const { return field_; }
    QListView *list() const { return list_; }
    QLabel *emptyLine() const { return empty_; }
    // The footer's hints as shown, "key label" each, for tests and the log.
    std::vector<std::string> footerTexts() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void scrimClicked() override;

private:
    void build() override;
    void renderVisibility() override;
    void renderRows() override;
    void renderChrome() override;
    void renderSelection() override;
    bool fieldKey(QKeyEvent &event);
    void clicked(const QModelIndex &index);
    void takeKeyboard();
    void checkKeyboard(int round);
    std::vector<SwitcherLine> lines(Date now) const;

    Facets facets_;
    Services services_;
    QWidget *card_ = nullptr;
    QLabel *searchIcon_ = nullptr;
    QWidget *chip_ = nullptr;
    QLabel *chipPath_ = nullptr;
    QLabel *chipMachine_ = nullptr;
    QToolButton *chipClose_ = nullptr;
    QLineEdit *field_ = nullptr;
    QLabel *busy_ = nullptr;
    QListView *list_ = nullptr;
    SwitcherListModel *model_ = nullptr;
    QLabel *empty_ = nullptr;
    QWidget *noticeLine_ = nullptr;
    QLabel *notice_ = nullptr;
    QWidget *footerLine_ = nullptr;
    QWidget *footer_ = nullptr;
    QHBoxLayout *footerLayout_ = nullptr;
    bool composing_ = false;
    bool wasVisible_ = false;
    int seenToken_ = -1;
    // The choice the list was last scrolled to while the panel showed.
    std::optional<int> centred_;
};

} // namespace corvane::ui
