#pragma once

#include "CorvaneCore/Execution/TmuxNavigator.h"
#include "CorvaneCore/System/OutputBuffer.h"
#include "CorvaneCore/System/PseudoTerminal.h"
#include "CorvaneCore/System/PseudoTerminalIO.h"
#include "CorvaneCore/System/StoppableWorker.h"
#include "CorvaneCore/System/TerminalSlot.h"
#include "model/Date.h"
#include "model/Execution.h"
#include "model/ExecutionID.h"
#include "model/MachineID.h"
#include "model/SessionKey.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane::core {

class ProcessExitWatch;

// A view of a pane of the person's own tmux on a machine; filled in by the remote hosting.
struct RemoteForeignView {
    MachineID machine;
    std::int32_t pid = 0;
    std::optional<std::string> start;
    bool checking = false;
    // When a check last found the process, on the monotonic clock.
    std::optional<Date> checkedAliveAt;
    bool reattachOnAnswer = false;
    bool operator==(const RemoteForeignView &) const = default;
};

// The executions the process manager holds, by identity, behind a lock of their own.
//
// Lock order: the manager's own lock (the machines' records that its remote host keeps, the
// launches under way, the pane sweep) comes before the table's and is never taken while the
// table is held. A step that
// reads or changes the table together with any of those takes the manager's lock first and
// then the table's, for the whole step; a step on the table alone takes the table's only.
// Neither lock is held while tmux runs, a process is spawned, a callback is called or an event
// is posted.
class ExecutionTable {
public:
    // The tmux part of an entry: which server holds the execution, and its viewer's state.
    struct Hosted {
        // Which tmux holds the execution.
        class Kind {
        public:
            enum class Case { foreign, remote, remoteForeign, own };

            // A pane of the person's own tmux here, shown through a grouped view session.
            static Kind foreign(std::shared_ptr<const TmuxNavigator> navigator,
                                TmuxNavigator::Target target) {
                return Kind(Case::foreign, std::nullopt, std::move(navigator), std::move(target));
            }
            // The application's own tmux on a machine.
            static Kind remote(MachineID machine) {
                return Kind(Case::remote, std::move(machine), nullptr, {});
            }
            // A pane of the person's own tmux on a machine.
            static Kind remoteForeign(MachineID machine, TmuxNavigator::Target target) {
                return Kind(Case::remoteForeign, std::move(machine), nullptr, std::move(target));
            }
            // The application's own tmux here.
            static Kind own() { return Kind(Case::own, std::nullopt, nullptr, {}); }

            Case kase() const { return case_; }
            const std::optional<MachineID> &machine() const { return machine_; }
            const std::shared_ptr<const TmuxNavigator> &navigator() const { return navigator_; }
            // The shown pane; absent for `own` and `remote`.
            const std::optional<TmuxNavigator::Target> &target() const { return target_; }

            bool operator==(const Kind &) const = default;

        private:
            Kind(Case kase, std::optional<MachineID> machine,
                 std::shared_ptr<const TmuxNavigator> navigator,
                 std::optional<TmuxNavigator::Target> target)
                : case_(kase), machine_(std::move(machine)), navigator_(std::move(navigator)),
                  target_(std::move(target)) {}

            Case case_;
            std::optional<MachineID> machine_;
            std::shared_ptr<const TmuxNavigator> navigator_;
            std::optional<TmuxNavigator::Target> target_;
        };

        Kind kind;
        // For `own` and `remote` the session that holds the process ("cv-" and the lower-case
        // execution identity here); for the person's panes the current view session.
        std::string session;
        // The watch on the held process's exit; its handler runs on the manager's exit queue.
        std::shared_ptr<ProcessExitWatch> exitWatch;
        // Viewers started so far; an ending viewer of an older generation is ignored.
        int generation = 0;
        // Viewer endings in a row that led to a new attach.
        int failedAttaches = 0;
        std::optional<Date> lastAttachAt;
        // The viewer was dropped because the view stopped reading; no new one until it drains.
        bool droppedForStall = false;
        // Being stopped or let go: no viewer is started while set.
        bool releasing = false;
        // A viewer is being started; no other is started meanwhile.
        bool attaching = false;
        // When the held process was first seen to end while tmux did not yet tell how.
        std::optional<Date> endSeenAt = std::nullopt;
        // An ended pane nothing viewed goes with its session; what it showed last (often why
        // its program ended) stays readable until the execution is discarded.
        std::optional<std::string> lastScreen = std::nullopt;
        // Set when the execution's end is recorded: its screen is final, and what a viewer
        // prints from then on (tmux's own lines as the viewer goes) stays off it. Shared with
        // the viewer's reader, which runs on the terminal's thread.
        std::shared_ptr<std::atomic<bool>> screenFinal = std::make_shared<std::atomic<bool>>(false);
    };

    // An execution on a machine held by an ssh connection of its own.
    struct DirectSession {
        MachineID machine;
        std::string launchFolder;
        // The process's start time as the machine reported it.
        std::optional<std::string> start;
        bool pidReused = false;
        bool startAsked = false;
        bool operator==(const DirectSession &) const = default;
    };

    // A background task of an execution: a thread of its own that is asked to stop when the task
    // is cancelled or released. Releasing the last reference from the task's own thread lets
    // the thread finish on its own instead of waiting for itself.
    class Task {
    public:
        explicit Task(std::function<void(std::stop_token)> body)
            : worker_(StoppableWorker::start(std::move(body))) {}

        void cancel() { worker_.requestStop(); }

    private:
        StoppableWorker worker_;
    };

    // One execution the manager holds.
    struct Entry {
        // Rewritten as the execution progresses; an ending stamps its exit.
        Execution execution;
        std::shared_ptr<PseudoTerminalIO> io;
        std::shared_ptr<OutputBuffer> buffer;
        std::shared_ptr<TerminalSlot> slot;
        // The launch folder; removed when the execution ends.
        std::optional<std::filesystem::path> supportDirectory;
        // The pending escalation of a stop by hang-up.
        std::shared_ptr<Task> escalation;
        // The process's own terminal, or the current viewer of a held execution.
        std::shared_ptr<PseudoTerminal> terminal;
        std::optional<Hosted> hosted;
        // The conversation the execution belongs to, or the one a shell stands beside.
        std::optional<SessionKey> session;
        std::optional<DirectSession> direct;
        std::optional<RemoteForeignView> foreign;
    };

    using Entries = std::unordered_map<ExecutionID, Entry>;

    // Each of these is one step on its own, under the table's lock; a step that needs the
    // manager's lock too takes that first and then calls one of these.

    // A copy of the entry of `id`.
    std::optional<Entry> find(const ExecutionID &id) const;
    bool contains(const ExecutionID &id) const;
    // Adds the entry, or replaces the one of the same identity.
    void insert(Entry entry);
    // Removes the entry of `id` and answers it, so that its viewer, watch and tasks go with the
    // caller, outside the lock.
    std::optional<Entry> erase(const ExecutionID &id);
    // The same, only when `remove` holds for the entry; `remove` may note what it sees, and
    // change an entry it keeps.
    template <typename Remove>
    std::optional<Entry> eraseIf(const ExecutionID &id, Remove &&remove) {
        std::lock_guard guard(lock_);
        const auto found = entries_.find(id);
        if (found == entries_.end() || !remove(found->second))
            return std::nullopt;
        std::optional<Entry> removed = std::move(found->second);
        entries_.erase(found);
        return removed;
    }

    // Removes every entry for which `remove` holds and answers them, so that what they hold
    // goes with the caller, outside the lock; `remove` may change an entry before it goes.
    template <typename Remove> std::vector<Entry> eraseWhere(Remove &&remove) {
        std::vector<Entry> removed;
        std::lock_guard guard(lock_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (!remove(it->second)) {
                ++it;
                continue;
            }
            removed.push_back(std::move(it->second));
            it = entries_.erase(it);
        }
        return removed;
    }

    // Calls `change` with the entry of `id` under the lock and answers what it answers, or
    // nothing when there is no such entry. A `change` that answers nothing makes this answer
    // whether the entry was there; one that answers a truth value, that value or false.
    // `change` must not call back into the table.
    template <typename Change> auto update(const ExecutionID &id, Change &&change) {
        std::lock_guard guard(lock_);
        return apply(entries_, id, std::forward<Change>(change));
    }
    // The same for a look that changes nothing.
    template <typename Look> auto read(const ExecutionID &id, Look &&look) const {
        std::lock_guard guard(lock_);
        return apply(entries_, id, std::forward<Look>(look));
    }
    // Calls `visit` with each entry, in no order, under the lock.
    template <typename Visit> void forEach(Visit &&visit) const {
        std::lock_guard guard(lock_);
        for (const auto &[id, entry] : entries_)
            visit(entry);
    }
    // The same for a visit that changes entries.
    template <typename Change> void updateEach(Change &&change) {
        std::lock_guard guard(lock_);
        for (auto &[id, entry] : entries_)
            change(entry);
    }
    // Empties the table; the entries go with the answer, outside the lock.
    Entries takeAll();
    // The executions of the entries for which `keep` holds, in no order.
    std::vector<Execution> executions(const std::function<bool(const Execution &)> &keep) const;
    // The identities of the entries for which `keep` holds, in no order.
    std::vector<ExecutionID> ids(const std::function<bool(const Entry &)> &keep) const;

private:
    template <typename Held, typename Call>
    static auto apply(Held &entries, const ExecutionID &id, Call &&call) {
        using Answer = std::invoke_result_t<Call &, decltype((entries.begin()->second))>;
        const auto found = entries.find(id);
        if constexpr (std::is_void_v<Answer>) {
            if (found == entries.end())
                return false;
            call(found->second);
            return true;
        } else if constexpr (std::is_same_v<Answer, bool>) {
            return found != entries.end() && call(found->second);
        } else {
            if (found == entries.end())
                return std::optional<Answer>();
            return std::optional<Answer>(call(found->second));
        }
    }

    mutable std::mutex lock_;
    Entries entries_;
};

} // namespace corvane::core
