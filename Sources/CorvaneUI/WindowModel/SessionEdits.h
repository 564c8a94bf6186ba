#pragma once

#include "CorvaneUI/WindowModel/WindowRules.h"

#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane::core {
class SessionStore;
} // namespace corvane::core

namespace corvane::ui {

class WindowQuestions;
class WindowRows;
class WindowSaving;
class WindowTabs;
struct WindowContext;

// The user's edits of sessions: names, pins, tags and the folder a session lives in. A pin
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
        WindowRows &rows;
        WindowQuestions &questions;
        WindowSaving &saving;
    };

    SessionEdits(const WindowContext &context, Facets facets);

    // Closes the rename sheet and stores the name; none gives the session its own name back.
    void rename(const SessionSummary &session, std::optional<std::string> name);
    void setPinned(bool pinned, const SessionSummary &session);
    // Pins or unpins those of the sessions whose pin differs, with one store write.
    void setPinned(bool pinned, const std::vector<SessionSummary> &sessions);
    void setTags(std::vector<std::string> tags, const SessionSummary &session);
    // Stores the folder the session now lives in; none clears it.
    void relocate(const SessionSummary &session, std::optional<std::filesystem::path> folder);

private:
    void pinInList(bool pinned, const SessionSummary &session);
    void writePins(bool pinned, std::vector<SessionKey> keys);
    void edit(const SessionKey &key, StoreChange change);
    static QCoro::Task<> runEdit(QPointer<SessionEdits> self, SessionKey key, StoreChange change);
    static QCoro::Task<> runPinWrite(QPointer<SessionEdits> self, bool pinned,
                                     std::vector<SessionKey> keys);
    // After a failed pin write: the open sessions as the store holds them.
    static QCoro::Task<> putBack(QPointer<SessionEdits> self, std::vector<SessionKey> keys);

    const WindowContext &context_;
    Facets facets_;
};

} // namespace corvane::ui
