#pragma once

#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneUI/App/FirstStop.h"
#include "CorvaneUI/App/IndexStatus.h"
#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Browser/UserProjects.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/WindowModel/WindowContext.h"
#include "Support/ManualClock.h"
#include "Support/ManualSleeper.h"

#include <memory>

namespace corvane::ui {

// What a window model of the pictures stands on: an empty in-memory index of its own, a clock
// stopped at the pictures' present moment, the shared open-session list and projects, and no
// runner unless a picture gives one.
struct FixtureServices {
    explicit FixtureServices(Date now)
        : clock(std::make_shared<ManualClock>(now)), store(database, clock), sleeper(*clock),
          projects(store, background) {}

    WindowContext context() {
        WindowContext made;
        made.store = &store;
        made.clock = clock.get();
        made.sleeper = &sleeper;
        made.background = &background;
        made.indexStatus = &indexStatus;
        made.welcome = &welcome;
        made.firstStop = &firstStop;
        made.openSessions = &openSessions;
        made.userProjects = &projects;
        return made;
    }

    std::shared_ptr<ManualClock> clock;
    core::CorvaneDatabase database = core::CorvaneDatabase::inMemory();
    core::SQLiteSessionStore store;
    ManualSleeper sleeper;
    Background background{1};
    IndexStatus indexStatus;
    WelcomeState welcome{nullptr};
    FirstStop firstStop{nullptr};
    OpenSessions openSessions;
    UserProjects projects;
};

} // namespace corvane::ui
