#pragma once

#include "CorvaneUI/Settings/WelcomeContent.h"

#include <QDialog>
#include <QScrollArea>

#include <functional>
#include <optional>
#include <string>

class QHBoxLayout;
class QVBoxLayout;

namespace corvane::ui {

class MachinesModel;
class SessionResuming;
class WelcomePane;
class WindowLayout;
class WindowOverview;
class WindowTabs;

// The welcome: what was found on this computer and how to begin, drawn from the window model's
// welcome presentation at every change. As the pane it covers the workspace while the window
// shows neither a session nor the overview and the welcome runs; as the sheet (Help › Welcome to
// Corvane) it adds the computers note and "Done", and shows no buttons of its own.
class WelcomeView final : public QScrollArea {
public:
    // The window's parts the welcome reads and hands its buttons to, the New Session sheet it
    // raises, and what the pane stands aside for: a session in front, or the overview.
    struct Facets {
        const WindowLayout &layout;
        WelcomePane &welcomePane;
        SessionResuming &resuming;
        std::function<void()> showNewSession;
        const WindowTabs &tabs;
        const WindowOverview &overview;
    };
    // What the welcome reads and opens besides the window's facets: the computers (whether any
    // are set up), the desktop's opener of its links and the settings window (either absent
    // where there is none).
    struct Services {
        const MachinesModel *machines = nullptr;
        std::function<void(const std::string &link)> openLink{};
        std::function<void(const std::string &tab)> showSettings{};
    };

    WelcomeView(const Facets &facets, Services services, bool isSheet, QWidget *parent = nullptr);

    // Lays the pane over the workspace, following the window model.
    static WelcomeView *attachPane(QWidget &workspace, const Facets &facets,
                                   const Services &services);
    // Presents the sheet over the window while the window's welcome asks for it.
    static void attachSheet(QWidget &window, const Facets &facets, const Services &services);

    // Inline Markdown as rich text: `code` and [links](address); the rest escaped.
    static QString richText(const std::string &markdown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WelcomeContent::Inputs inputs() const;
    void render();
    void build(const WelcomeContent &content);
    // The parts of the page: the icon, title and subtitle; one row of the list; one note.
    QVBoxLayout *header(const WelcomeContent &content);
    QHBoxLayout *rowLine(const WelcomeContent::Row &row);
    QHBoxLayout *noteLine(const WelcomeContent::Note &note);
    void act(WelcomeContent::Button::Action action);

    Facets facets_;
    Services services_;
    bool isSheet_;
    std::optional<WelcomeContent> shown_;
    QWidget *column_ = nullptr;
};

} // namespace corvane::ui
