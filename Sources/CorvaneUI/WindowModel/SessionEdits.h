#pragma once

#include "CorvaneUI/WindowModel/FacetParts.h"
#include "CorvaneUI/WindowModel/WindowRules.h"

#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane::ui {

class TabOpening;
class WindowQuestions;
class WindowRows;
class WindowSaving;
class WindowTabs;

// The user's edits of sessions: names, pins and tags. A pin
// shows at once; until the store's rows agree (or two seconds after its write) the window lays
// the pending pin over every row it takes in.
class SessionEdits : public QObject {
    Q_OBJECT
public:
    using StoreChange = std::function<void(const core::SessionStore &)>;

    // The tabs and rows an edit refreshes (the rows keep the pins being written) and the question
    // that reports a failure.
    struct Facets {
        WindowTabs &tabs;
        TabOpening &opening;
        WindowRows &rows;
        WindowQuestions &questions;
        WindowSaving &saving;
    };

    // The store edits are written to, off the main thread; the clock a pin settles by; the open
    // list that shows a pin at once.
    struct Services {
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
        const WallClock *clock = nullptr;
        OpenSessions *openSessions = nullptr;
    };

    SessionEdits(Services services, Facets facets);

    // Closes the rename sheet and stores the name; none gives the session its own name back.
    void rename(const SessionSummary &session, std::optional<std::string> name);
    void setPinned(bool pinned, const SessionSummary &session);
    // Pins or unpins those of the sessions whose pin differs, with one store write.
    void setPinned(bool pinned, const std::vector<SessionSummary> &sessions);
    void setTags(std::vector<std::string> tags, const SessionSummary &session);

private:
    void pinInList(bool pinned, const SessionSummary &session);
    void writePins(bool pinned, std::vector<SessionKey> keys);
    // `unlisted` is what the session shows after the edit when the index lists no row for it.
    void edit(const SessionKey &key, StoreChange change,
              std::optional<SessionSummary> unlisted = std::nullopt);
    static QCoro::Task<> runEdit(QPointer<SessionEdits> self, SessionKey key, StoreChange change,
                                 std::optional<SessionSummary> unlisted);
    static QCoro::Task<> runPinWrite(QPointer<SessionEdits> self, bool pinned,
                                     std::vector<SessionKey> keys);
    // After a failed pin write: the open sessions as the store holds them.
    static QCoro::Task<> putBack(QPointer<SessionEdits> self, std::vector<SessionKey> keys);

    Services services_;
    Facets facets_;
};

} // namespace corvane::ui
