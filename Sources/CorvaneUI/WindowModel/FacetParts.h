#pragma once

// The application's parts that a window facet's `Services` and constructor take, declared once
// for every facet: a facet holds them by pointer or reference, so its header needs no more of
// them. The facets they take of each other, each header declares itself.

#include "CorvaneUI/Runner/RunnerPartTypes.h"

namespace corvane {
class WallClock;
} // namespace corvane

namespace corvane::core {
class SessionStore;
} // namespace corvane::core

namespace corvane::ui {

class Background;
class MachinesModel;
class OpenSessions;
class RunnerTerminals;
class SessionBrowserModel;
class SessionRunner;
class SessionShells;
class Sleeper;
class UserProjects;
struct ProjectGroup;
struct WindowID;

// The runner's parts, gathered once where the facets are made, so that each facet is handed the
// parts it uses and never the runner. All null when the window has no runner.
struct RunnerParts {
    const RunLookup *lookup = nullptr;
    RunResuming *resuming = nullptr;
    RunViews *views = nullptr;
    RunStopping *stopping = nullptr;
    SessionShells *shells = nullptr;
    ElsewhereSessions *elsewhere = nullptr;
    AgentInstallations *installations = nullptr;
    RunHosting *hosting = nullptr;
    RunSurvey *survey = nullptr;
    RunReports *reports = nullptr;
    RunLaunching *launching = nullptr;
    RunnerTerminals *terminals = nullptr;
    ConsoleRuns *console = nullptr;

    static RunnerParts of(SessionRunner *runner);
};

} // namespace corvane::ui
