#pragma once

namespace corvane::ui {

class AgentInstallations;
class RunLaunching;
class RunnerContext;
class RunStopping;
class RunTable;
class RunViews;

// The runner's parts that a part acting on runs for others reaches (the phone's console, the
// sessions running elsewhere): the runs and their views, the installations, the launches and
// the stops. The runner owns them all and outlives the parts it hands them to.
struct RunActionParts {
    RunnerContext &context;
    RunTable &table;
    RunViews &views;
    AgentInstallations &installations;
    RunLaunching &launching;
    RunStopping &stopping;
};

} // namespace corvane::ui
