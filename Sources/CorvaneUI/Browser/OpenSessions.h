#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Kit/WindowID.h"

#include "model/ExecutionID.h"
#include "model/ProjectRef.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

// The application's one list of the sessions open as tabs, shared by every window: the tabs'
// order (pinned ones first), which window shows which session in front, which windows are not
// visible, which tabs wait for their computer's tmux server and which may have lost their
// process. Made once at start-up, main thread only; it saves nothing itself.
class OpenSessions : public ObservableObject {
    Q_OBJECT
public:
    // The execution a tab had when its process may have been lost while nobody watched.
    struct LostProcess {
        std::optional<ExecutionID> execution;
        bool operator==(const LostProcess &) const = default;
    };

    using KeySet = std::unordered_set<SessionKey>;
    using ShownIn = std::unordered_map<SessionKey, WindowID>;
    using LostMarks = std::unordered_map<SessionKey, LostProcess>;
    using KeyTest = std::function<bool(const SessionKey &)>;

    explicit OpenSessions(QObject *parent = nullptr);

    // Observed.
    const std::vector<SessionSummary> &sessions() const {
        return track(sessions_, &OpenSessions::sessionsChanged);
    }
    const ShownIn &shownIn() const { return track(shownIn_, &OpenSessions::shownInChanged); }
    const KeySet &awaitingServer() const {
        return track(awaitingServer_, &OpenSessions::awaitingServerChanged);
    }
    const LostMarks &lostProcess() const {
        return track(lostProcess_, &OpenSessions::lostProcessChanged);
    }

    // Not observed: the window models write it as their windows hide and show.
    std::unordered_set<WindowID> unseenWindows;
    // Told after the tabs' membership or order changed. Claimed by the main window's model.
    std::function<void()> onChange;
    // Told with the old and the new key when an open session is carried over to a new key.
    std::function<void(const SessionKey &, const SessionKey &)> onReplace;

    // Queries; they change nothing.
    bool contains(const SessionKey &key) const;
    std::optional<WindowID> windowShowing(const SessionKey &key) const;
    bool isAwaitingServer(const SessionKey &key) const;
    std::optional<LostProcess> lostMark(const SessionKey &key) const;
    // The run of pinned entries at the head of the list.
    std::size_t pinnedCount() const;
    // Whether some window that is visible shows in front a session the test accepts.
    bool isInVisibleFront(const KeyTest &test) const;
    // Pinned and not archived: an archived session never counts as pinned.
    static bool isPinned(const SessionSummary &summary);

    // Changes of the tabs.
    void list(const std::vector<SessionSummary> &summaries);
    void append(const std::vector<SessionSummary> &summaries);
    void add(const SessionSummary &summary);
    void refresh(const SessionSummary &summary);
    void replace(const SessionKey &oldKey, const SessionSummary &summary);
    void move(const SessionKey &key, const SessionKey &target);
    void remove(const KeySet &keys);

    // Marks and windows; none of them calls onChange or onReplace.
    void awaitServer(const KeySet &keys);
    KeySet stopAwaiting(const KeyTest &test);
    void markProcessLost(const LostMarks &marks);
    void clearProcessLost(const KeySet &keys);
    void show(const std::optional<SessionKey> &session, const std::optional<SessionKey> &replacing,
              const WindowID &window);
    void windowClosed(const WindowID &window);

Q_SIGNALS:
    void sessionsChanged();
    void shownInChanged();
    void awaitingServerChanged();
    void lostProcessChanged();

private:
    std::optional<std::size_t> indexOf(const SessionKey &key) const;
    std::size_t leadingPinned() const;
    std::size_t arrivalIndex(const SessionSummary &summary) const;
    static bool sameProject(const std::optional<ProjectRef> &arriving,
                            const std::optional<ProjectRef> &open);
    void settle();
    void changed();

    std::vector<SessionSummary> sessions_;
    ShownIn shownIn_;
    KeySet awaitingServer_;
    LostMarks lostProcess_;
};

} // namespace corvane::ui
