/*
 * Keeps the excerpts on the overview's cards current. While a viewer is registered, runLoop wakes
 * after each interval, picks an active viewer and hands its sources to pass, which drops cards
 * that left, asks due about the others, looks at the file, reads through readCard and stores the
 * content. refresh makes the same pass once. Three tables keyed by card carry the state between
 * passes: what is shown, the last settled read and the failures behind the back-off. The loop and
 * the pass check their token after a wait, before they use the model again.
 */
#include "CorvaneUI/Browser/SessionOverviewModel.h"

#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Store/TranscriptReader.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvane::ui {

namespace {

// A live, working session's file is looked at no more often than this.
constexpr auto metadataCheckInterval = std::chrono::seconds(6);
// The longest wait after failed reads.
constexpr auto longestBackOff = std::chrono::seconds(60);

// The closure copies the key but only points to the reader, so the reader and the pool have to
// outlive the read.
QCoro::Task<ConversationTurns> readTurnsOffMain(const core::TranscriptReader *reader,
                                                Background *background, SessionKey key, int count) {
    // Named rather than a temporary of the co_await: GCC 12 destroys such temporaries twice.
    auto reading = [reader, key, count] { return reader->turns(key, count); };
    co_return co_await offMain(*background, std::move(reading));
}

QCoro::Task<std::optional<FileMetadata>> lookOffMain(const core::TranscriptReader *reader,
                                                     Background *background, SessionKey key) {
    auto looking = [reader, key] { return reader->metadata(key); };
    co_return co_await offMain(*background, std::move(looking));
}

// An unordered map promises no order; sorting by raw value makes the passes read the cards in a
// repeatable one.
std::vector<SessionKey> inKeyOrder(const SessionOverviewModel::Sources &sources) {
    std::vector<SessionKey> keys;
    keys.reserve(sources.size());
    for (const auto &entry : sources)
        keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end(),
              [](const SessionKey &a, const SessionKey &b) { return a.rawValue() < b.rawValue(); });
    return keys;
}

} // namespace

// Either function may be empty: without look_ a due card is read unchecked, and without readTurns_
// a read brings no content.
SessionOverviewModel::SessionOverviewModel(ReadTurns read, Look look, Duration interval,
                                           const WallClock &clock, Sleeper &sleeper,
                                           QObject *parent)
    : ObservableObject(parent), readTurns_(std::move(read)), look_(std::move(look)),
      interval_(interval), clock_(clock), sleeper_(sleeper) {}

std::unique_ptr<SessionOverviewModel>
SessionOverviewModel::make(const core::TranscriptReader *reader, Background &background,
                           const WallClock &clock, Sleeper &sleeper) {
    ReadTurns read;
    Look look;
    // Without a reader both functions stay empty; readCard then reports a read without content, so
    // cards settle and nothing is stored.
    if (reader) {
        // Captured as a pointer, because capturing the reference by value would copy the pool
        // itself.
        Background *pool = &background;
        read = [reader, pool](SessionKey key, int count) {
            return readTurnsOffMain(reader, pool, std::move(key), count);
        };
        look = [reader, pool](SessionKey key) { return lookOffMain(reader, pool, std::move(key)); };
    }
    return std::make_unique<SessionOverviewModel>(std::move(read), std::move(look), defaultInterval,
                                                  clock, sleeper);
}

SessionOverviewModel::~SessionOverviewModel() = default;

void SessionOverviewModel::start(const QObject *viewer, SourcesFunction sources,
                                 ListedTest isListed, ActiveTest isActive) {
    // A repeated start only raises the count; the functions passed with it are dropped and the
    // first ones stay in use.
    if (auto found = viewers_.find(viewer); found != viewers_.end()) {
        ++found->second.count;
    } else {
        viewers_.emplace(viewer,
                         Viewer{1, std::move(sources), std::move(isListed), std::move(isActive)});
    }
    // The flag keeps a second viewer from starting a second loop.
    if (!running_) {
        running_ = true;
        detach(runLoop(this, loop_.begin()), "the overview's refresh loop");
    }
}

void SessionOverviewModel::stop(const QObject *viewer) {
    const auto found = viewers_.find(viewer);
    if (found == viewers_.end())
        return;
    // A viewer started twice goes from 2 to 1 at the first stop and stays registered; the second
    // stop erases it.
    if (found->second.count < 2)
        viewers_.erase(found);
    else
        --found->second.count;
    // The flag is cleared here and not by the loop as it ends, so that a start right after this
    // begins a new loop even while the old one is still in its sleep.
    if (viewers_.empty()) {
        loop_.cancel();
        running_ = false;
    }
}

QCoro::Task<> SessionOverviewModel::refresh(Sources sources) {
    // Named rather than temporaries of the co_await: GCC 12 destroys such temporaries twice.
    SourcesFunction fixed = [sources] { return sources; };
    // Left empty, so that pass asks the fixed table instead, which contains every key the pass
    // goes through.
    ListedTest anyListed;
    // A pass of its own, alive for as long as the model is.
    TaskSlot slot(this);
    co_await pass(this, slot.begin(), std::move(fixed), std::move(anyListed));
}

QCoro::Task<> SessionOverviewModel::runLoop(QPointer<SessionOverviewModel> self, Token token) {
    while (token.alive()) {
        // A copy, because start and stop may change the viewers while the pass waits.
        std::optional<Viewer> chosen;
        for (const auto &[id, viewer] : self->viewers_) {
            // The first active viewer met in the table's order is taken; one without a test is
            // never chosen. With none active, this turn only sleeps.
            if (viewer.isActive && viewer.isActive()) {
                chosen = viewer;
                break;
            }
        }
        if (chosen) {
            co_await pass(self, token, chosen->sources, chosen->isListed);
            if (!token.alive())
                co_return;
        }
        // After the sleep, the loop's condition checks the token before self is used again.
        Sleeper &sleeper = self->sleeper_;
        co_await sleeper.sleep(self->interval_, token);
    }
}

QCoro::Task<> SessionOverviewModel::pass(QPointer<SessionOverviewModel> self, Token token,
                                         SourcesFunction sources, ListedTest isListed) {
    if (!token.alive())
        co_return;
    // This snapshot decides which cards the pass goes through; the function is asked again only to
    // see whether a card is still listed.
    const Sources current = sources();
    self->prune(current);
    // Taken once, so settled reads and failures are dated from the start of the pass, not from the
    // end of each read.
    const Date now = self->clock_.now();

    for (const SessionKey &key : inKeyOrder(current)) {
        const Source source = current.at(key);
        const Due due = self->due(key, source, now);
        if (due == Due::notDue)
            continue;

        std::optional<FileMetadata> metadata;
        // Looked at before the read: should the file grow in between, the recorded metadata is
        // older than the excerpt and a later check still sees a difference. The function is copied
        // so that it lasts through the wait.
        if (Look look = self->look_) {
            try {
                metadata = co_await look(source.transcript);
            } catch (...) {
                metadata.reset(); // only means the transcript is read rather than checked
            }
            if (!token.alive())
                co_return;
        }
        // Only a routine check may skip the read. A card due for another reason is read whatever
        // the file looks like, and unknown metadata never counts as unchanged.
        if (due == Due::checkMetadata && metadata) {
            if (auto settled = self->lastRead_.find(key);
                settled != self->lastRead_.end() && settled->second.file == metadata) {
                // Renewing the time puts off the next look: a check at 12:00:00 makes the card due
                // again at 12:00:06 at the earliest, unless its source changes.
                settled->second.at = now;
                continue;
            }
        }

        std::optional<Content> shown;
        if (auto found = self->contents_.find(key); found != self->contents_.end())
            shown = found->second;
        const ReadResult result = co_await readCard(self->readTurns_, source, std::move(shown));
        if (!token.alive())
            co_return;
        // A card closed while it was read must not come back.
        const bool listed = isListed ? isListed(key) : sources().contains(key);
        if (!listed)
            continue;

        switch (result.outcome) {
        case Outcome::read:
            self->lastRead_.insert_or_assign(key, Settled{source, now, metadata});
            self->failures_.erase(key);
            break;
        case Outcome::readFailed: {
            int count = 0;
            // Failures add up only for the same source; a changed one starts again at 1 and so at
            // the shortest wait.
            if (auto failed = self->failures_.find(key);
                failed != self->failures_.end() && failed->second.source == source)
                count = failed->second.count;
            self->failures_.insert_or_assign(key, Failure{source, count + 1, now});
            break;
        }
        case Outcome::notCopiedYet:
            break; // due again at the next pass
        }
        // A failed read brings no content, so the card keeps what it showed.
        if (result.content)
            self->store(key, *result.content);
    }
}

// Static and given copies of all it needs, so the read does not depend on the model staying alive.
QCoro::Task<SessionOverviewModel::ReadResult>
SessionOverviewModel::readCard(ReadTurns readTurns, Source source, std::optional<Content> shown) {
    if (!readTurns)
        co_return ReadResult{std::nullopt, Outcome::read};
    // Stays empty for any other kind of exception, which then ends as a failed read.
    std::optional<core::MirrorError> mirrorError;
    try {
        const ConversationTurns turns = co_await readTurns(source.transcript, turnsRead);
        co_return ReadResult{Content::read(OverviewExcerpt(turns)), Outcome::read};
    } catch (const core::MirrorError &error) {
        mirrorError = error;
    } catch (...) {
    }
    const std::optional<MachineID> machine = source.transcript.machine();
    // Only a pending copy from a known machine escapes the back-off.
    if (mirrorError && mirrorError->kind() == core::MirrorError::Kind::pending && machine) {
        // What the card shows already stays until the copy arrives.
        if (shown && shown->excerpt())
            co_return ReadResult{std::nullopt, Outcome::notCopiedYet};
        co_return ReadResult{Content::notCopiedYet(*machine), Outcome::notCopiedYet};
    }
    co_return ReadResult{std::nullopt, Outcome::readFailed};
}

SessionOverviewModel::Due SessionOverviewModel::due(const SessionKey &key, const Source &source,
                                                    Date now) const {
    // A failure recorded for an earlier source does not hold the card back.
    if (auto failed = failures_.find(key);
        failed != failures_.end() && failed->second.source == source) {
        // With the default interval of 2 seconds the waits are 2, 4, 8, 16 and 32 seconds; the
        // sixth failure would give 64 and is cut to 60. Capping the exponent keeps the product
        // small however long the failures go on.
        const double doublings = std::max(failed->second.count - 1, 0);
        const auto wait = std::min<std::chrono::duration<double>>(
            std::chrono::duration<double>(interval_) * std::pow(2.0, std::min(doublings, 30.0)),
            longestBackOff);
        return now - failed->second.at >= wait ? Due::read : Due::notDue;
    }
    const auto settled = lastRead_.find(key);
    if (settled == lastRead_.end())
        return Due::read;
    if (!(settled->second.source == source))
        return Due::read;
    // Nothing is expected to grow here, so only a changed source makes the card due again.
    if (!source.isLive)
        return Due::notDue;
    // A live session that reports no activity at all is still checked, as a running one is.
    if (source.activity && source.activity->state.kind() != SessionState::Kind::running)
        return Due::notDue;
    return now - settled->second.at >= metadataCheckInterval ? Due::checkMetadata : Due::notDue;
}

void SessionOverviewModel::prune(const Sources &sources) {
    const auto gone = [&](const auto &entry) { return !sources.contains(entry.first); };
    // Tested first, so that a pass in which no card left does not announce a change.
    if (std::any_of(contents_.begin(), contents_.end(), gone))
        mutate(
            contents_, [&](Contents &table) { std::erase_if(table, gone); },
            &SessionOverviewModel::contentsChanged);
    std::erase_if(lastRead_, gone);
    std::erase_if(failures_, gone);
}

void SessionOverviewModel::store(const SessionKey &key, Content content) {
    // Equal content is not announced, which spares viewers an update when a reread finds the same
    // excerpt.
    if (auto found = contents_.find(key); found != contents_.end() && found->second == content)
        return;
    mutate(
        contents_, [&](Contents &table) { table.insert_or_assign(key, std::move(content)); },
        &SessionOverviewModel::contentsChanged);
}

} // namespace corvane::ui
