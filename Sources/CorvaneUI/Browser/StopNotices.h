#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"

#include "model/Date.h"
#include "model/SessionSummary.h"
#include "model/WallClock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane::ui {

// Where a stopped session's conversation now is: whether the index still has it, whether and
// where the session list shows it, and which session resuming it opens.
struct StoppedConversation {
    bool exists = false;
    bool isInProjectList = false;
    std::optional<std::string> project;
    // The list's title as the sidebar shows it ("Recent Folders", "All Folders").
    std::string list;
    std::optional<SessionSummary> resumable;

    // "under <project> in <list>", or "in <list>" outside any project.
    std::string placeInList() const;

    bool operator==(const StoppedConversation &) const = default;
};

// The short notice a window shows after it stopped a session: the latest one only. It hides 8
// seconds after it is posted; the pointer resting on it holds it, and after the pointer leaves
// it stays for what remained of its time, but at least 3 seconds more. One per window model.
class StopNotices : public ObservableObject {
    Q_OBJECT
public:
    struct Notice {
        std::string text;
        std::optional<SessionSummary> resumable;
        // Makes every posted notice differ from the one before, even with the same text.
        std::int64_t serial = 0;

        bool operator==(const Notice &) const = default;
    };

    static constexpr std::chrono::seconds duration{8};
    static constexpr std::chrono::seconds afterHover{3};

    StopNotices(const WallClock &clock, Sleeper &sleeper, QObject *parent = nullptr);

    const std::optional<Notice> &latest() const {
        return track(latest_, &StopNotices::latestChanged);
    }

    void post(std::string text, std::optional<SessionSummary> resumable);
    void dismiss();
    // The pointer entered (true) or left (false) the notice.
    void hold(bool resting);

    // "Stopped “name”" (with " on <computer>" for a remote session), then where the conversation
    // is kept.
    static std::string text(const SessionSummary &session,
                            const std::optional<std::string> &machineName,
                            const StoppedConversation &conversation);
    // The session the notice offers to resume: none when the conversation is gone.
    static std::optional<SessionSummary> resumable(const StoppedConversation &conversation);

Q_SIGNALS:
    void latestChanged();

private:
    void scheduleHide(Duration after);
    static QCoro::Task<> hideLater(QPointer<StopNotices> self, Token token, Duration after);

    const WallClock &clock_;
    Sleeper &sleeper_;
    std::optional<Notice> latest_;
    std::int64_t serial_ = 0;
    std::optional<Date> deadline_;
    TaskSlot hide_{this};
};

} // namespace corvane::ui
