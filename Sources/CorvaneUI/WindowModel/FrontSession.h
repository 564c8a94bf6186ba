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
// terminal, its latest report and the command that attaches to it from any terminal.
class FrontSession : public QObject {
    Q_OBJECT
public:
    explicit FrontSession(AppModel &app);

    // Moves this window's front tab from the old key to the new session.
    void follow(const SessionKey &old, const SessionSummary &next);
    // The front session follows its list entry when that entry now has another key.
    void frontFollowsItsTab();

    void clearScrollback();
    bool openSessionIsLive() const;
    std::optional<SessionReport> report(const SessionSummary &session) const;
    std::optional<std::string> attachCommand(const SessionSummary &session) const;
    void copyAttachCommand(const SessionSummary &session);

private:
    AppModel &app_;
};

} // namespace corvane::ui
