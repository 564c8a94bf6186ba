#pragma once

#include "CorvaneUI/Browser/OverviewExcerpt.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"

#include "model/ConversationTurn.h"
#include "model/Date.h"
#include "model/FileMetadata.h"
#include "model/MachineID.h"
#include "model/ReportedActivity.h"
#include "model/SessionKey.h"
#include "model/WallClock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <unordered_map>
#include <variant>

namespace corvane::core {
class TranscriptReader;
}

namespace corvane::ui {

// What every card of the overview grid shows of its conversation: the last prompt and reply,
// read from the transcripts. Windows showing the grid register as viewers; while one is
// registered a loop reads, every interval, the cards of one active viewer that are due: never
// read, changed, live and working with a grown file, or past the back-off of a failed read.
// One per application, main thread only.
class SessionOverviewModel : public ObservableObject {
    Q_OBJECT
public:
    // The excerpt read, or the remote computer whose copy of the transcript is still to come.
    struct Content {
        std::variant<OverviewExcerpt, MachineID> value;

        static Content read(OverviewExcerpt excerpt) { return {std::move(excerpt)}; }
        static Content notCopiedYet(MachineID machine) { return {std::move(machine)}; }
        const OverviewExcerpt *excerpt() const { return std::get_if<OverviewExcerpt>(&value); }
        const MachineID *pendingMachine() const { return std::get_if<MachineID>(&value); }

        bool operator==(const Content &) const = default;
    };

    // What the window knows of a card's session; any change makes the card due.
    struct Source {
        // The key whose transcript holds the conversation; may differ from the card's key.
        SessionKey transcript;
        Date lastActivity;
        std::optional<ReportedActivity> activity;
        bool isLive = false;

        bool operator==(const Source &) const = default;
    };

    using Contents = std::unordered_map<SessionKey, Content>;
    using Sources = std::unordered_map<SessionKey, Source>;
    using SourcesFunction = std::function<Sources()>;
    using ListedTest = std::function<bool(const SessionKey &)>;
    using ActiveTest = std::function<bool()>;
    using ReadTurns = std::function<QCoro::Task<ConversationTurns>(SessionKey, int)>;
    using Look = std::function<QCoro::Task<std::optional<FileMetadata>>(SessionKey)>;

    static constexpr std::chrono::seconds defaultInterval{2};
    static constexpr int turnsRead = 4;

    SessionOverviewModel(ReadTurns read, Look look, Duration interval, const WallClock &clock,
                         Sleeper &sleeper, QObject *parent = nullptr);
    // Over the transcript reader, called off the main thread; without one nothing is read.
    static std::unique_ptr<SessionOverviewModel> make(const core::TranscriptReader *reader,
                                                      Background &background,
                                                      const WallClock &clock, Sleeper &sleeper);
    ~SessionOverviewModel() override;

    const Contents &contents() const {
        return track(contents_, &SessionOverviewModel::contentsChanged);
    }

    // Registers a viewer (counted: it stays until stopped as often) and starts the loop.
    void start(const QObject *viewer, SourcesFunction sources, ListedTest isListed,
               ActiveTest isActive);
    // Undoes one registration; the loop stops with the last viewer.
    void stop(const QObject *viewer);

    // One pass over a fixed table of sources, as the loop makes for its viewers: prune, then
    // read every card that is due, in key order.
    QCoro::Task<> refresh(Sources sources);

Q_SIGNALS:
    void contentsChanged();

private:
    struct Viewer {
        int count = 0;
        SourcesFunction sources;
        ListedTest isListed;
        ActiveTest isActive;
    };
    struct Settled {
        Source source;
        Date at;
        std::optional<FileMetadata> file;
    };
    struct Failure {
        Source source;
        int count = 1;
        Date at;
    };
    enum class Due { notDue, read, checkMetadata };
    enum class Outcome { read, readFailed, notCopiedYet };
    struct ReadResult {
        std::optional<Content> content;
        Outcome outcome;
    };

    Due due(const SessionKey &key, const Source &source, Date now) const;
    static QCoro::Task<> runLoop(QPointer<SessionOverviewModel> self, Token token);
    static QCoro::Task<> pass(QPointer<SessionOverviewModel> self, Token token,
                              SourcesFunction sources, ListedTest isListed);
    static QCoro::Task<ReadResult> readCard(ReadTurns readTurns, Source source,
                                            std::optional<Content> shown);
    void prune(const Sources &sources);
    void store(const SessionKey &key, Content content);

    ReadTurns readTurns_;
    Look look_;
    Duration interval_;
    const WallClock &clock_;
    Sleeper &sleeper_;
    Contents contents_;
    std::unordered_map<SessionKey, Settled> lastRead_;
    std::unordered_map<SessionKey, Failure> failures_;
    std::unordered_map<const QObject *, Viewer> viewers_;
    TaskSlot loop_{this};
    bool running_ = false;
};

} // namespace corvane::ui
