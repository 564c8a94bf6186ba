#pragma once

#include "CorvaneUI/WindowModel/FacetParts.h"

#include "model/SessionKey.h"
#include "model/SessionReport.h"
#include "model/SessionSummary.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace corvane::ui {

class FileServices;
class MenuContributors;
class ShellActions;
class WindowLayout;
class WindowSaving;
class WindowTabs;

// The front session following its tab to a new key, and the small actions on it: clearing its
// terminal, the terminals' text size, its latest report and the command that attaches to it from
// any terminal.
class FrontSession : public QObject {
    Q_OBJECT
public:
    // The runs and the views that keep the front session's terminal and the text size, the
    // shells beside it and the terminals they show in, the survey a front is noted by and the
    // runs' reports; the open sessions every window shares, the file services whose editors take
    // the text size, and the platform's copying of text.
    struct Services {
        const RunLookup *lookup = nullptr;
        RunViews *views = nullptr;
        SessionShells *shells = nullptr;
        RunnerTerminals *terminals = nullptr;
        RunSurvey *survey = nullptr;
        const RunReports *reports = nullptr;
        OpenSessions *openSessions = nullptr;
        FileServices *fileServices = nullptr;
        std::function<void(const std::string &text)> copyText;
    };

    // The facets the front session's actions read and change.
    struct Facets {
        WindowTabs &tabs;
        SessionBrowserModel &browser;
        WindowLayout &layout;
        ShellActions &shellActions;
        WindowSaving &saving;
    };

    // Adds the text size's part of the menu state and of the saved state.
    FrontSession(Services services, const WindowID &window, Facets facets, MenuContributors &menu);

    // Moves this window's front tab from the old key to the new session.
    void follow(const SessionKey &old, const SessionSummary &next);
    // The front session follows its list entry when that entry now has another key.
    void frontFollowsItsTab();
    // A front opened or revealed gives its run the name and projects it is listed with (a
    // follower of the tabs' front).
    void noteOpenedFront();

    // Clears the shell beside the front session when it holds the keyboard, else the agent's
    // terminal.
    void clearScrollback();

    // The terminals' text size, one for the application, kept by the runs' views: steps and
    // resets mark it as the user's choice in this window; every change that took is saved.
    void stepTerminalFontSize(double by);
    void resetTerminalFontSize();
    void setTerminalFontSize(double size);
    bool canGrowTerminalFont() const;
    bool canShrinkTerminalFont() const;
    bool isDefaultTerminalFontSize() const;
    static constexpr double smallestFontSize = 8;
    static constexpr double largestFontSize = 32;

    bool openSessionIsLive() const;
    std::optional<SessionReport> report(const SessionSummary &session) const;
    std::optional<std::string> attachCommand(const SessionSummary &session) const;
    void copyAttachCommand(const SessionSummary &session);

private:
    Services services_;
    const WindowID &window_;
    Facets facets_;
};

} // namespace corvane::ui
