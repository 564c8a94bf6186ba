/*
 * Connects the session switcher's model to the window: it shows the switcher, acts on what is
 * selected there and answers the New Session command while the switcher is in use. A typed path
 * may still be settling when a command arrives; the command then waits in a detached coroutine and
 * goes on only if the switcher is still up. Choices end in the tab opening, the artifacts or the
 * New Session entry. The coroutines hold the facet through a QPointer and test it after each wait,
 * since the window can close meanwhile.
 */
#include "CorvaneUI/WindowModel/WindowSwitcher.h"

#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Switcher/SessionSwitcherModel.h"
#include "CorvaneUI/WindowModel/NewSessionEntry.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowArtifacts.h"
#include "CorvaneUI/WindowModel/WindowRules.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "model/ProjectFileError.h"

namespace corvane::ui {

namespace {

constexpr int sessionHits = 25;
constexpr auto searchDebounce = std::chrono::milliseconds(120);

} // namespace

WindowSwitcher::WindowSwitcher(Services services, WindowTabs &tabs, TabOpening &opening,
                               WindowArtifacts &artifacts, NewSessionEntry &newSession)
    : services_(std::move(services)), tabs_(tabs), opening_(opening), artifacts_(artifacts),
      newSession_(newSession) {
    // The services keep the window's folder reader alive for as long as the model borrows it.
    switcher_ = std::make_unique<SessionSwitcherModel>(
        SessionSwitcherModel::Services{services_.store, services_.background, services_.sleeper,
                                       services_.folders.get()},
        sessionHits, searchDebounce, services_.home);
    // Both callbacks capture a bare this, so they must not outlast this object; the destructor
    // clears them.
    tabs_.onSwitcherStopped = [this] { switcher_->stop(); };
    newSession_.showFromSwitcher = [this] { newSessionFromMenu(); };
}

WindowSwitcher::~WindowSwitcher() {
    // The tabs and the New Session entry outlive this facet within the window's teardown.
    tabs_.onSwitcherStopped = nullptr;
    newSession_.showFromSwitcher = nullptr;
}

// The query and the machines' homes are set before the model starts, so that it begins with an
// empty search and current homes. Without a machines model the homes are simply empty.
void WindowSwitcher::showSwitcher() {
    switcher_->setQuery(std::string());
    std::map<MachineID, std::string> homes;
    if (const MachinesModel *machines = services_.machines)
        for (const auto &[machine, home] : machines->homes())
            homes.emplace(machine, home);
    switcher_->setMachineHomes(std::move(homes));
    switcher_->start();
    tabs_.setSwitcherVisible(true);
    // The change of the token is the signal, not its value: asking again while the switcher is
    // already visible, say from 3 to 4, still requests the focus.
    assignAlways(focusSwitcherToken_, focusSwitcherToken_ + 1,
                 &WindowSwitcher::focusSwitcherTokenChanged);
}

// With no path pending, a folder choice is tried first, then a page, then a session, and only the
// first one found is acted on. With nothing selected the call does nothing.
void WindowSwitcher::openSwitcherSelection(bool resuming) {
    if (switcher_->isPathPending()) {
        detach(openWhenSettled(QPointer<WindowSwitcher>(this), resuming),
               "opening the switcher's choice");
        return;
    }
    if (auto choice = switcher_->selectedChoice())
        chooseFolder(*choice, resuming);
    else if (auto page = switcher_->selectedArtifact())
        artifacts_.chooseArtifact(*page, resuming);
    else if (auto session = switcher_->selectedSession())
        opening_.choose(*session, resuming);
}

QCoro::Task<> WindowSwitcher::openWhenSettled(QPointer<WindowSwitcher> self, bool resuming) {
    co_await self->switcher_->pathSettled();
    // A path pending again means the text changed during the wait, so this request is dropped
    // instead of opening something the user has since typed past.
    if (!self || !self->tabs_.switcherVisible() || self->switcher_->isPathPending())
        co_return;
    self->openSwitcherSelection(resuming);
}

// The flag matters only for a folder that does not exist yet: without it that choice does nothing,
// so no folder is made by merely opening a selection. A folder with sessions is entered and the
// switcher stays up.
void WindowSwitcher::chooseFolder(const core::FolderChoice &choice, bool making) {
    using Kind = core::FolderChoice::Kind;
    switch (choice.kind()) {
    case Kind::sessions:
        if (choice.hit())
            switcher_->enter(choice.hit()->project);
        return;
    case Kind::noSessions:
        tabs_.hideSwitcher();
        newSession_.show(choice.folder());
        return;
    case Kind::create:
        if (making)
            detach(startInNewFolder(QPointer<WindowSwitcher>(this), choice.folder()),
                   "making a folder from the switcher");
        return;
    }
}

// Inside an entered folder the selection is ignored and that folder is used. Otherwise a pending
// path is waited for, and a selected folder without sessions, or one still to be made, is chosen
// with making allowed. A folder that has sessions falls through to the folder in view.
void WindowSwitcher::newSessionFromMenu() {
    const SessionSwitcherModel &switcher = *switcher_;
    if (!switcher.folder()) {
        if (switcher.isPathPending()) {
            detach(newSessionWhenSettled(QPointer<WindowSwitcher>(this)),
                   "starting a session where a typed path settles");
            return;
        }
        if (auto choice = switcher.selectedChoice();
            choice && choice->kind() != core::FolderChoice::Kind::sessions) {
            chooseFolder(*choice, true);
            return;
        }
    }
    // Taken as the switcher shows it now, before it closes.
    const std::optional<ProjectRef> inView = switcher.folderInView();
    tabs_.hideSwitcher();
    if (inView)
        newSession_.show(*inView);
    else
        newSession_.show();
}

// The command is asked again once the path settles, only while the switcher is still up and
// nothing is pending any more, so that it acts once on what the path settled to.
QCoro::Task<> WindowSwitcher::newSessionWhenSettled(QPointer<WindowSwitcher> self) {
    co_await self->switcher_->pathSettled();
    if (!self || !self->tabs_.switcherVisible() || self->switcher_->isPathPending())
        co_return;
    self->newSession_.showFromMenu();
}

// The folder is taken by value so that it lives in the coroutine's frame across the wait.
QCoro::Task<> WindowSwitcher::startInNewFolder(QPointer<WindowSwitcher> self,
                                               std::filesystem::path folder) {
    // The failure is kept rather than handled in the catch block, so success and failure both pass
    // the test of self before the facet is touched again.
    std::exception_ptr failure;
    try {
        // A folder that is already there is as good as made.
        FileServices *files = self->services_.fileServices;
        // Throwing here sends missing services down the same path as a failed creation, ending in
        // a notice.
        if (!files)
            throw ProjectFileError::failed("there are no file services");
        co_await files->createFolder(std::nullopt, folder.string(),
                                     FileServices::ExistingFolder::accepted);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    WindowTabs &tabs = self->tabs_;
    if (failure) {
        // The notice is shown in the switcher, so once that is closed the failure is dropped.
        if (!tabs.switcherVisible())
            co_return;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            self->switcher_->setNotice(WindowRules::whyNotMade(folder, error));
        }
        co_return;
    }
    // Closing the switcher during the wait does not cancel a success: the folder now exists, and
    // New Session opens for it either way.
    if (tabs.switcherVisible())
        tabs.hideSwitcher();
    self->newSession_.show(folder);
}

} // namespace corvane::ui
