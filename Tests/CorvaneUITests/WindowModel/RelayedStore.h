/*
 * Wraps another session store, held by reference, and passes each override straight through to it,
 * reads and writes alike. The one branch is in the read of a session by key, which asks an
 * optional callable first and gives it the wrapped store too, so that a test can delay, alter or
 * refuse a row and still reach the real one. The wrapper keeps no rows: its whole state is the
 * reference and the callable. A write made through it is therefore seen by whoever uses the
 * wrapped store directly.
 */
#pragma once

#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include <functional>

namespace corvane::ui::testing {

// A session store that hands every call on to another, a real one, but for the read of one
// session by its key, which the test may answer in its place: with the stored row, none, or a
// failure. Set the hook before the store is used; it is called off the main thread.
class RelayedStore final : public core::SessionStore {
public:
    // Keeps a reference and copies nothing, so the wrapped store has to outlive this object.
    explicit RelayedStore(const core::SessionStore &to) : to_(to) {}

    // Unset: the other store answers.
    std::function<std::optional<SessionSummary>(const SessionKey &key,
                                                const core::SessionStore &stored)>
        reading;

    // Does not go through `reading`: a session the hook answers with none can still appear in this
    // list.
    std::vector<SessionSummary> sessions(const SessionFilter &filter) const override {
        return to_.sessions(filter);
    }
    // An empty std::function tests false, which sends the read to the wrapped store. With a hook
    // that returns nullopt for a stored key, this returns nullopt although the row exists. What
    // the hook throws reaches the caller, as nothing here catches it. The hook is read without a
    // lock, so replacing it while another thread reads would be a data race.
    std::optional<SessionSummary> session(const SessionKey &key) const override {
        return reading ? reading(key, to_) : to_.session(key);
    }
    std::optional<std::string> userName(const SessionKey &key) const override {
        return to_.userName(key);
    }
    std::vector<ProjectRef> projects() const override { return to_.projects(); }
    std::vector<UserQuery> queries(const SessionKey &key, int limit) const override {
        return to_.queries(key, limit);
    }
    std::optional<std::filesystem::path> transcriptPath(const SessionKey &key) const override {
        return to_.transcriptPath(key);
    }
    std::vector<core::SessionTranscript> threadTranscripts(const SessionKey &key) const override {
        return to_.threadTranscripts(key);
    }
    // Also yields a summary for a key, but bypasses `reading`; a test that needs this answer
    // changed must change the wrapped store.
    std::optional<SessionSummary> newestSegment(const SessionKey &key) const override {
        return to_.newestSegment(key);
    }
    using core::SessionStore::search;
    // Declaring this override alone would hide the base's other `search` overloads, which the
    // using-declaration keeps callable on this type. The stop token is handed on, so a request to
    // stop reaches the wrapped store's search.
    std::vector<SearchHit> search(std::string_view text, int limit,
                                  const std::optional<ProjectKey> &folder,
                                  std::stop_token stop) const override {
        return to_.search(text, limit, folder, stop);
    }
    std::vector<SessionArtifact> artifacts(const std::vector<SessionKey> &keys) const override {
        return to_.artifacts(keys);
    }
    std::vector<ArtifactHit> artifactHits(const std::optional<ProjectKey> &folder) const override {
        return to_.artifactHits(folder);
    }
    ListActivity listActivity() const override { return to_.listActivity(); }
    // The stream is the wrapped store's own, so the rows it yields are not filtered through
    // `reading`.
    Stream<core::SessionListResult> observeSessions(const SessionFilter &filter) const override {
        return to_.observeSessions(filter);
    }

    void setUserName(const std::optional<std::string> &name, const SessionKey &key) const override {
        to_.setUserName(name, key);
    }
    void setPinned(bool pinned, const SessionKey &key) const override {
        to_.setPinned(pinned, key);
    }
    void setArchived(bool archived, const SessionKey &key) const override {
        to_.setArchived(archived, key);
    }
    // A batch is relayed as one batch, not as a loop over the single-key overload, so the wrapped
    // store sees the same call the caller made.
    void setArchived(bool archived, const std::vector<SessionKey> &keys) const override {
        to_.setArchived(archived, keys);
    }
    void setPinned(bool pinned, const std::vector<SessionKey> &keys) const override {
        to_.setPinned(pinned, keys);
    }
    void setTags(const std::vector<std::string> &tags, const SessionKey &key) const override {
        to_.setTags(tags, key);
    }
    void recordOpened(const SessionKey &key, Date at) const override { to_.recordOpened(key, at); }
    bool hasOpenedAnySession() const override { return to_.hasOpenedAnySession(); }
    void setProjectOverride(const std::optional<std::filesystem::path> &folder,
                            const SessionKey &key) const override {
        to_.setProjectOverride(folder, key);
    }

    std::vector<UserProject> userProjects() const override { return to_.userProjects(); }
    void saveUserProject(const UserProject &project) const override {
        to_.saveUserProject(project);
    }
    // `edit` is only passed along; whether it runs, and on which project, is decided by the
    // wrapped store.
    std::optional<UserProject>
    updateUserProject(const UserProjectID &id,
                      const std::function<void(UserProject &)> &edit) const override {
        return to_.updateUserProject(id, edit);
    }
    void deleteUserProject(const UserProjectID &id) const override { to_.deleteUserProject(id); }
    void setMembership(bool member, const std::vector<SessionKey> &keys,
                       const UserProjectID &project, Date at) const override {
        to_.setMembership(member, keys, project, at);
    }
    std::optional<UserProjectSnapshot> snapshot(const UserProjectID &id) const override {
        return to_.snapshot(id);
    }
    // Both snapshots have the same type, so swapping them would compile unnoticed. Here `to` is a
    // snapshot, while `to_` is the wrapped store.
    void revertUserProject(const UserProjectID &id, const std::optional<UserProjectSnapshot> &from,
                           const std::optional<UserProjectSnapshot> &to) const override {
        to_.revertUserProject(id, from, to);
    }
    void applyFolderRules() const override { to_.applyFolderRules(); }
    int folderMatchCount(const std::vector<ProjectFolderRule> &rules,
                         const std::optional<UserProjectID> &besides) const override {
        return to_.folderMatchCount(rules, besides);
    }
    void setTheme(const std::optional<ThemeID> &theme,
                  const UserProjectID &userProject) const override {
        to_.setTheme(theme, userProject);
    }
    // The two keys share a type, so their order matters. A hook that compares against the old key
    // is not told of the change.
    void rebind(const SessionKey &oldKey, const SessionKey &newKey) const override {
        to_.rebind(oldKey, newKey);
    }

    std::optional<Bytes> uiState(std::string_view key) const override { return to_.uiState(key); }
    void setUIState(const std::optional<Bytes> &value, std::string_view key) const override {
        to_.setUIState(value, key);
    }

    ThemeLibrary themeLibrary() const override { return to_.themeLibrary(); }
    void saveTheme(const TerminalTheme &theme) const override { to_.saveTheme(theme); }
    void deleteTheme(const ThemeID &id) const override { to_.deleteTheme(id); }
    // The `setTheme` overloads differ only in the type of the second argument, which selects
    // session, project or user project.
    void setTheme(const std::optional<ThemeID> &theme, const SessionKey &key) const override {
        to_.setTheme(theme, key);
    }
    void setTheme(const std::optional<ThemeID> &theme, const ProjectKey &project) const override {
        to_.setTheme(theme, project);
    }
    void setAppThemeChoice(const ThemeChoice &choice) const override {
        to_.setAppThemeChoice(choice);
    }

private:
    // Not owned. Writes go through a const reference because the interface declares its setters
    // const.
    const core::SessionStore &to_;
};

} // namespace corvane::ui::testing
