#pragma once

#include "model/SessionKey.h"
#include "model/SessionReport.h"
#include "model/SessionSummary.h"

#include <QObject>

#include <optional>
#include <string>

namespace corvane::ui {

class AppModel;

// The front session following its tab to a new key, and the small actions on it: clearing its
// terminal, the terminals' text size, its latest report and the command that attaches to it from
// any terminal.
class FrontSession : public QObject {
    Q_OBJECT
public:
    explicit FrontSession(AppModel &app);

    // Moves this window's front tab from the old key to the new session.
    void follow(const SessionKey &old, const SessionSummary &next);
    // The front session follows its list entry when that entry now has another key.
    void frontFollowsItsTab();

    // Clears the shell beside the front session when it holds the keyboard, else the agent's
    // terminal.
    void clearScrollback();

    // The terminals' text size, one for the application, kept by the session runner: steps and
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
    AppModel &app_;
};

} // namespace corvane::ui
