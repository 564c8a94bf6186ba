/*
 * Stands in for the session store with behaviour a test scripts through public fields. Live lists
 * hand their continuation to the test, projects and interface state come from plain members with
 * switches for failing, and listings, searches and pages go to std::function fields. Calls may
 * come from other threads: lock_ covers the recorded and stored data, servingLock_ lets one
 * scripted function run at a time, and gateLock_ belongs to the gate. None of the methods here
 * holds two of these locks at once.
 */
#pragma once

#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane::ui::testing {

// A session store for interface tests: the live session lists, the user projects and the
// interface state are the test's to serve and to fail; any other call fails the test's run.
class FakeSessionStore final : public core::SessionStore {
public:
    // One call to observeSessions: the filter asked for and the sending end of its stream, through
    // which a test delivers results to that observer.
    struct Observation {
        SessionFilter filter;
        StreamContinuation<core::SessionListResult> feed;
    };

    // Live lists.
    Stream<core::SessionListResult> observeSessions(const SessionFilter &filter) const override {
        auto [stream, continuation] = Stream<core::SessionListResult>::make();
        std::lock_guard guard(lock_);
        observations_.push_back({filter, continuation});
        // The explicit move is needed: stream is a structured binding, and returning one doesn't
        // move it implicitly.
        return std::move(stream);
    }
    // Returns a copy, so a test can go through it while other threads add observations.
    std::vector<Observation> observations() const {
        std::lock_guard guard(lock_);
        return observations_;
    }

    // Projects and interface state.
    std::vector<UserProject> userProjects() const override {
        // The wait comes before lock_ is taken. Waiting with lock_ held would also block
        // projectReads, uiState and new observations for as long as the gate is closed.
        waitAtGate();
        std::lock_guard guard(lock_);
        // Counted after the gate and before the failure: a read held at the gate isn't in
        // projectReads yet, while one that throws is.
        ++projectReads_;
        if (failProjects)
            throw std::runtime_error("the projects table is locked");
        return userProjectList;
    }
    void applyFolderRules() const override {
        std::lock_guard guard(lock_);
        // Failed attempts count too, so a test can see that the rules were tried.
        ++ruleApplications_;
        if (failRules)
            throw std::runtime_error("the rules could not be applied");
    }
    std::optional<Bytes> uiState(std::string_view key) const override {
        std::lock_guard guard(lock_);
        if (failUIState)
            throw std::runtime_error("the state could not be read");
        // A missing key gives nullopt, which differs from a stored empty value. The key is copied
        // because the map looks up by std::string.
        if (auto found = state.find(std::string(key)); found != state.end())
            return found->second;
        return std::nullopt;
    }
    // An empty optional removes the entry, so a later uiState for the key finds nothing.
    // failUIState affects reads only; writes still go through.
    void setUIState(const std::optional<Bytes> &value, std::string_view key) const override {
        std::lock_guard guard(lock_);
        if (value)
            state[std::string(key)] = *value;
        else
            state.erase(std::string(key));
    }

    int projectReads() const {
        std::lock_guard guard(lock_);
        return projectReads_;
    }
    int ruleApplications() const {
        std::lock_guard guard(lock_);
        return ruleApplications_;
    }

    // While closed, reads of the projects wait until the test opens it.
    void closeGate() {
        std::lock_guard guard(gateLock_);
        gateOpen_ = false;
    }
    void openGate() {
        {
            std::lock_guard guard(gateLock_);
            gateOpen_ = true;
        }
        // Notifies after the lock is released, so woken readers don't run straight into it, and
        // wakes all of them because several may be waiting.
        gateChanged_.notify_all();
    }

    // Plain fields that the test writes without a lock, though the methods read them under lock_.
    // Set them before work starts on another thread, or while a closed gate holds the reader back.
    std::vector<UserProject> userProjectList;
    bool failProjects = false;
    bool failRules = false;
    bool failUIState = false;
    // Mutable because the store's interface makes setUIState const.
    mutable std::map<std::string, Bytes> state;

    // Lists, searches and pages a test serves by setting these; they are called off the main
    // thread, one call at a time.
    std::function<std::vector<SessionSummary>(const SessionFilter &)> listing;
    std::function<std::vector<SearchHit>(std::string_view, int, const std::optional<ProjectKey> &)>
        searching;
    // When set, serves every search in place of `searching`, with the search's stop.
    std::function<std::vector<SearchHit>(std::string_view, int, const std::optional<ProjectKey> &,
                                         std::stop_token)>
        stoppableSearching;
    std::function<std::vector<ArtifactHit>(const std::optional<ProjectKey> &)> pages;
    std::function<std::optional<SessionSummary>(const SessionKey &)> finding;
    std::function<ListActivity()> activity;
    std::function<void(bool, const std::vector<SessionKey> &, const UserProjectID &, Date)> joining;

    std::vector<SessionSummary> sessions(const SessionFilter &filter) const override {
        std::lock_guard guard(servingLock_);
        if (!listing)
            unused("sessions");
        return listing(filter);
    }
    std::optional<SessionSummary> session(const SessionKey &key) const override {
        std::lock_guard guard(servingLock_);
        if (!finding)
            unused("session");
        return finding(key);
    }
    // No return statement is needed here or in the similar methods below, since unused is
    // [[noreturn]].
    std::optional<std::string> userName(const SessionKey &) const override { unused("userName"); }
    std::vector<ProjectRef> projects() const override { unused("projects"); }
    std::vector<UserQuery> queries(const SessionKey &, int) const override { unused("queries"); }
    std::optional<std::filesystem::path> transcriptPath(const SessionKey &) const override {
        unused("transcriptPath");
    }
    std::vector<core::SessionTranscript> threadTranscripts(const SessionKey &) const override {
        unused("threadTranscripts");
    }
    std::optional<SessionSummary> newestSegment(const SessionKey &) const override {
        unused("newestSegment");
    }
    using core::SessionStore::search;
    // With stoppableSearching set, searches may overlap, so that function must cope with
    // concurrent calls. `searching` gets neither the overlap nor the stop token.
    std::vector<SearchHit> search(std::string_view text, int limit,
                                  const std::optional<ProjectKey> &project,
                                  std::stop_token stop) const override {
        // A stoppable search runs outside the serving lock: it waits for the next one's stop.
        if (stoppableSearching)
            return stoppableSearching(text, limit, project, stop);
        std::lock_guard guard(servingLock_);
        if (!searching)
            unused("search");
        return searching(text, limit, project);
    }
    std::vector<SessionArtifact> artifacts(const std::vector<SessionKey> &) const override {
        unused("artifacts");
    }
    std::vector<ArtifactHit> artifactHits(const std::optional<ProjectKey> &folder) const override {
        std::lock_guard guard(servingLock_);
        if (!pages)
            unused("artifactHits");
        return pages(folder);
    }
    ListActivity listActivity() const override {
        std::lock_guard guard(servingLock_);
        if (!activity)
            unused("listActivity");
        return activity();
    }
    void setUserName(const std::optional<std::string> &, const SessionKey &) const override {
        unused("setUserName");
    }
    void setPinned(bool, const SessionKey &) const override { unused("setPinned"); }
    void setArchived(bool, const SessionKey &) const override { unused("setArchived"); }
    void setArchived(bool, const std::vector<SessionKey> &) const override {
        unused("setArchived");
    }
    void setPinned(bool, const std::vector<SessionKey> &) const override { unused("setPinned"); }
    void setTags(const std::vector<std::string> &, const SessionKey &) const override {
        unused("setTags");
    }
    void recordOpened(const SessionKey &, Date) const override { unused("recordOpened"); }
    bool hasOpenedAnySession() const override { unused("hasOpenedAnySession"); }
    void setProjectOverride(const std::optional<std::filesystem::path> &,
                            const SessionKey &) const override {
        unused("setProjectOverride");
    }
    void saveUserProject(const UserProject &) const override { unused("saveUserProject"); }
    std::optional<UserProject>
    updateUserProject(const UserProjectID &,
                      const std::function<void(UserProject &)> &) const override {
        unused("updateUserProject");
    }
    void deleteUserProject(const UserProjectID &) const override { unused("deleteUserProject"); }
    // The one write among the scripted calls: a test sets `joining` to record the change or to
    // throw in its place.
    void setMembership(bool member, const std::vector<SessionKey> &keys,
                       const UserProjectID &project, Date at) const override {
        std::lock_guard guard(servingLock_);
        if (!joining)
            unused("setMembership");
        joining(member, keys, project, at);
    }
    std::optional<UserProjectSnapshot> snapshot(const UserProjectID &) const override {
        unused("snapshot");
    }
    void revertUserProject(const UserProjectID &, const std::optional<UserProjectSnapshot> &,
                           const std::optional<UserProjectSnapshot> &) const override {
        unused("revertUserProject");
    }
    int folderMatchCount(const std::vector<ProjectFolderRule> &,
                         const std::optional<UserProjectID> &) const override {
        unused("folderMatchCount");
    }
    void setTheme(const std::optional<ThemeID> &, const UserProjectID &) const override {
        unused("setTheme");
    }
    void rebind(const SessionKey &, const SessionKey &) const override { unused("rebind"); }
    ThemeLibrary themeLibrary() const override { unused("themeLibrary"); }
    void saveTheme(const TerminalTheme &) const override { unused("saveTheme"); }
    void deleteTheme(const ThemeID &) const override { unused("deleteTheme"); }
    void setTheme(const std::optional<ThemeID> &, const SessionKey &) const override {
        unused("setTheme");
    }
    void setTheme(const std::optional<ThemeID> &, const ProjectKey &) const override {
        unused("setTheme");
    }
    void setAppThemeChoice(const ThemeChoice &) const override { unused("setAppThemeChoice"); }

private:
    // Throws logic_error, whereas the scripted failures above throw runtime_error, so a call the
    // test didn't prepare for can be told from a failure it asked for.
    [[noreturn]] static void unused(const char *name) {
        throw std::logic_error(std::string("the fake store does not serve ") + name);
    }
    void waitAtGate() const {
        std::unique_lock guard(gateLock_);
        // The predicate is tested before sleeping and after each wake-up, so an open gate lets the
        // caller straight through and a spurious wake-up doesn't.
        gateChanged_.wait(guard, [this] { return gateOpen_; });
    }

    mutable std::mutex lock_;
    // Separate from lock_, so a scripted function that takes long or blocks doesn't hold up the
    // live lists, the counters or the interface state.
    mutable std::mutex servingLock_;
    mutable std::vector<Observation> observations_;
    mutable int projectReads_ = 0;
    mutable int ruleApplications_ = 0;
    mutable std::mutex gateLock_;
    mutable std::condition_variable gateChanged_;
    bool gateOpen_ = true;
};

} // namespace corvane::ui::testing
