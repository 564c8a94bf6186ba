#pragma once

// The runner's parts, declared once for every header that holds them by pointer or reference
// (the runner that makes them, the facets that are handed them).

namespace corvane::ui {

class AgentInstallations;
class ConsoleRuns;
class ElsewhereSessions;
class RunHosting;
class RunLaunching;
class RunLookup;
class RunReports;
class RunResuming;
class RunStopping;
class RunSurvey;
class RunViews;

} // namespace corvane::ui
