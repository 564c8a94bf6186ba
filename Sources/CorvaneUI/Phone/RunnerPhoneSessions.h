#pragma once

#include "CorvaneUI/Phone/PhoneConsoleSessions.h"

#include <memory>

namespace corvane::ui {

class ConsoleRuns;
class ElsewhereSessions;
class RunHosting;
class RunLookup;
class RunResuming;
class RunSurvey;

// The runner's parts the phone console's sessions port forwards to: its console side, the
// sessions running elsewhere, the survey, the hosting, and the resuming with the lookup its
// targets are taken through.
struct RunnerPhoneParts {
    ConsoleRuns &console;
    const ElsewhereSessions &elsewhere;
    RunSurvey &survey;
    const RunHosting &hosting;
    RunResuming &resuming;
    const RunLookup &lookup;
};

// The session runner's parts as the phone console's sessions port.
std::unique_ptr<PhoneConsoleSessions> phoneSessions(RunnerPhoneParts parts);

} // namespace corvane::ui
