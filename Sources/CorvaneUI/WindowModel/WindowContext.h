#pragma once

#include "CorvaneUI/Kit/AlertSpec.h"
#include "CorvaneUI/Platform/Announcer.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "CorvaneCore/Files/FileLink.h"

#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane::core {
class TranscriptReader;
class GitObserving;
class ProjectFileLister;
class SubfolderReading;
} // namespace corvane::core

namespace corvane::ui {

class FileServices;

class AppSettings;
class FirstStop;
class IndexStatus;
class PhoneConsole;
class SessionOverviewModel;
class ThemeModel;
class WelcomeState;

// This computer's clock: the one a context reads until the start-up gives it the application's.
const WallClock &thisComputersClock();

// Everything a window's model may reach outside itself, made once per window by the start-up's
// window factory. Facets go through it and nothing else: no global, singleton or settings file,
// so that a test can build a window over fakes. The shared objects outlive every window.
struct WindowContext {
    // Always present in the application.
    core::SessionStore *store = nullptr;
    const WallClock *clock = &thisComputersClock();
    Sleeper *sleeper = nullptr;
    // Runs core calls that may block, through offMain.
    Background *background = nullptr;
    IndexStatus *indexStatus = nullptr;
    WelcomeState *welcome = nullptr;
    FirstStop *firstStop = nullptr;
    // The one open-sessions list that every window shares.
    OpenSessions *openSessions = nullptr;
    // Made over the store by the factory when the application has none to share.
    UserProjects *userProjects = nullptr;

    // Absent in reduced set-ups (tests, a start-up that failed).
    SessionRunner *runner = nullptr;
    core::TranscriptReader *transcripts = nullptr;
    core::GitObserving *git = nullptr;
    MachinesModel *machines = nullptr;
    AppSettings *settings = nullptr;
    ThemeModel *themes = nullptr;
    PhoneConsole *phone = nullptr;
    // The switcher's reader of folders for typed paths; each window has its own.
    std::shared_ptr<core::SubfolderReading> switcherFolders;
    // Lists a project's files when a clicked link is looked for in it.
    const core::ProjectFileLister *projectFiles = nullptr;
    // The application's file services: the shared editor buffers. Without them no file opens.
    FileServices *fileServices = nullptr;
    // Shared overview reader; without one the cards show no excerpt of their conversation.
    SessionOverviewModel *overview = nullptr;

    // The user's home folder, where new sessions and the switcher start.
    std::filesystem::path home;
    // Tells the index that the folder of a session here may have gone: it resolves the folder
    // again and marks the sessions kept under it, and the window then shows the session as the
    // store holds it, in front and in its tab. Returns at once.
    std::function<void(const SessionSummary &session)> recheckFolder;

    // Platform edges, plain functions so that tests can record what happened.
    std::function<void(const std::string &text)> copyText;
    std::function<void(const std::string &link)> openLink;
    // The system alert sound.
    std::function<void()> beep;
    // The desktop's side of a clicked link's destination (opener, file manager, browser,
    // clipboard): whether it did anything.
    std::function<bool(const core::FileLink::Destination &destination)> carryOutside;
    // The name of the application the desktop would open a file with, none when there is none.
    core::FileLink::Handler fileHandler;
    Announcer announce;
    // Opens the settings window on a tab ("themes", ...); absent where there is none.
    std::function<void(const std::string &tab)> showSettings;
    // Shows a question over this window; answers the chosen button's index, or nothing.
    std::function<QCoro::Task<std::optional<int>>(AlertSpec)> ask;
};

} // namespace corvane::ui
