#pragma once

#include "CorvaneUI/Views/Sidebar/OpenSessionMenu.h"
#include "CorvaneUI/Views/Sidebar/OpenSessionTab.h"
#include "CorvaneUI/Views/Sidebar/OpenSessionsPresentation.h"
#include "CorvaneUI/Views/Sidebar/SessionActionsMenu.h"

#include "model/SessionSummary.h"

#include <QPoint>
#include <QWidget>

#include <map>
#include <optional>

class QLabel;
class QMimeData;
class QScrollArea;
class QVBoxLayout;

namespace corvane::ui {

class CloseOrStopButton;
class LiveDotView;
class OpenSessions;
class TabNavigation;

// One open session in the sidebar: its state dot, agent, folder and title, its marks, and the
// close-or-stop button under the pointer or its shortcut hint. A click brings it to the front
// (Ctrl toggles and Shift extends the selection), rows are dragged onto each other to reorder,
// and a secondary click opens the open-session menu.
class OpenSessionRow : public OpenSessionTab {
public:
    // `navigation` tells which session is in front; `menu` is the open-session menu.
    OpenSessionRow(const Facets &facets, const TabNavigation &navigation, Menu menu,
                   SessionSummary session, int index, SessionActionsMenu::Options menuOptions,
                   QWidget *parent = nullptr);

    const OpenSessionRowPresentation &presentation() const { return shown_; }
    CloseOrStopButton *closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    OpenSessionRowInputs inputs() const;
    TerminalTheme theme() const;
    void render() override;
    QFont dragFont() const override;
    void elideTitle();

    const TabNavigation &navigation_;
    Menu menu_;
    SessionActionsMenu::Options menuOptions_;
    OpenSessionRowPresentation shown_;
    std::optional<InFrontHighlight> highlight_;
    LiveDotView *dot_;
    QLabel *agent_;
    QLabel *folder_;
    QLabel *title_;
    QLabel *attention_;
    QLabel *machine_;
    QLabel *elsewhere_;
    QLabel *pin_;
    QLabel *hint_;
    CloseOrStopButton *close_;
};

// The block of open sessions at the top of the sidebar: a header and one row per open session
// in tab order, the pinned ones first behind a divider. It shows while a session is open; rows
// that do not fit scroll, and the front session's row is kept in view.
class OpenSessionsSection : public QWidget {
public:
    // The rows are those of `openSessions`, the one open list every window shares.
    OpenSessionsSection(const OpenSessionTab::Facets &facets, const TabNavigation &navigation,
                        const OpenSessions *openSessions, OpenSessionTab::Menu menu,
                        SessionActionsMenu::Options menuOptions, QWidget *parent = nullptr);

    // What a window's section is made with: its rows' facets, the navigation that tells which
    // session is in front, and the parts of its rows' menu (the open list among them).
    struct Services {
        OpenSessionTab::Facets rows;
        const TabNavigation &navigation;
        OpenSessionMenu::Services menu;
    };
    // Puts the window's section (and the divider under it) at the top of the sidebar column,
    // above everything else in it. The column must be laid out in a QVBoxLayout.
    static OpenSessionsSection *attach(QWidget *column, const Services &services,
                                       SessionActionsMenu::Options menuOptions);

    QLabel *header() const { return header_; }
    QScrollArea *scrollArea() const { return scroll_; }
    // The rows in the order drawn.
    const std::vector<OpenSessionRow *> &rows() const { return ordered_; }
    // Whether a pinned divider stands before the row at this place in the open list.
    bool hasDividerBefore(int index) const;

private:
    void render();
    void reveal();

    OpenSessionTab::Facets facets_;
    const TabNavigation &navigation_;
    const OpenSessions *openSessions_;
    OpenSessionTab::Menu menu_;
    SessionActionsMenu::Options menuOptions_;
    QLabel *header_;
    QScrollArea *scroll_;
    QWidget *content_;
    QVBoxLayout *lines_;
    QWidget *divider_ = nullptr;
    std::map<std::string, OpenSessionRow *> rows_;
    std::vector<OpenSessionRow *> ordered_;
    std::vector<QWidget *> dividers_;
    std::vector<OpenSessionsPresentation::Line> shownLines_;
    std::optional<std::string> revealed_;
};

} // namespace corvane::ui
