#pragma once

#include "CorvaneCore/Remote/Connection/MachineContracts.h"
#include "CorvaneCore/Remote/Connection/RemoteChannelBudget.h"
#include "CorvaneCore/Remote/Connection/SSHCommandRunner.h"
#include "CorvaneCore/Remote/Connection/SSHTransport.h"
#include "model/CommandRunning.h"
#include "model/Date.h"
#include "model/Machine.h"
#include "model/ProcessInspecting.h"
#include "model/WallClock.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane::core {

// One remote machine's connection: its state, its one ssh master (started, asked and ended
// here), its channel budget, the connect attempts and the retries after failures (1, 2, 5, 15,
// then every 60 s), the probes that check a connected machine still answers, and its removal.
// What a connect does once the master answers is the service's, through the establish hook.
//
// Safe to call from any thread. State lives behind one lock that is never held while ssh, a
// hook or the environment function runs; a generation counter, raised by every event that makes
// earlier work stale, keeps late results of superseded work from acting. An attempt and a
// retry wait each run on a thread of their own that holds the connection weakly.
class MachineConnection : public std::enable_shared_from_this<MachineConnection> {
public:
    // The answer of the establish hook.
    struct Outcome {
        enum class Kind { connected, needsYou, unreachable };
        // The service finishes the connect inside `commit`, asking the check (true only while
        // the attempt is still the current one) before it commits.
        using Commit = std::function<void(const std::function<bool()> &isCurrent)>;

        static Outcome connected(Commit commit) {
            return {Kind::connected, std::move(commit), {}, {}};
        }
        static Outcome needsYou(MachineAttention attention) {
            return {Kind::needsYou, {}, std::move(attention), {}};
        }
        static Outcome unreachable(std::string reason) {
            return {Kind::unreachable, {}, {}, std::move(reason)};
        }

        Kind kind;
        Commit commit;
        MachineAttention attention;
        std::string reason;
    };

    struct Hooks {
        std::function<Outcome(std::shared_ptr<SSHCommandRunner> runner)> establish;
        std::function<void()> lost;
        std::function<void(const MachineState &state)> changed;
    };

    // How starting a master went.
    struct MasterStart {
        enum class Kind { up, needsYou, failed };
        MasterStart(Kind kind, std::string text, std::optional<NoSSHAnswer> noSSH = std::nullopt)
            : kind(kind), text(std::move(text)), noSSH(std::move(noSSH)) {}

        Kind kind;
        // needsYou: ssh's line; failed: the reason shown.
        std::string text;
        // failed: set when nothing at the address and port spoke ssh.
        std::optional<NoSSHAnswer> noSSH;
        bool operator==(const MasterStart &) const = default;
    };

    using Environment = std::function<std::map<std::string, std::string>()>;
    // Waits the duration; false when the stop came first.
    using Sleep = std::function<bool(std::chrono::nanoseconds, std::stop_token)>;

    static constexpr std::array<std::chrono::seconds, 5> backoff{
        std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(5),
        std::chrono::seconds(15), std::chrono::seconds(60)};

    struct Parts {
        explicit Parts(Machine machine) : machine(std::move(machine)) {}

        Machine machine;
        std::filesystem::path controlDirectory;
        std::filesystem::path ssh = SSHTransport::systemSSH();
        Environment environment;
        std::shared_ptr<CommandRunning> local;
        Hooks hooks;
        Sleep sleep;
        std::shared_ptr<WallClock> clock;
        std::chrono::nanoseconds probeDeadline = std::chrono::seconds(5);
        std::chrono::nanoseconds masterDeadline = std::chrono::seconds(30);
        // Tells a master's start time, so that a reused pid is never signalled.
        std::shared_ptr<ProcessInspecting> inspector;
        // The clock of the channel budget's deadlines.
        std::shared_ptr<Clock> budgetClock;
    };

    static std::shared_ptr<MachineConnection> make(Parts parts);
    ~MachineConnection();

    Machine machine() const;
    MachineState state() const;
    // The computer's channel budget, made with the connection and shared by every runner made
    // here.
    const std::shared_ptr<RemoteChannelBudget> &channels() const { return channels_; }
    // The ssh program, the control folder and the environment, for the removal of a computer.
    const std::filesystem::path &ssh() const { return ssh_; }
    const std::filesystem::path &controlDirectory() const { return controlDirectory_; }
    std::map<std::string, std::string> environment() const;

    // The runner of the machine's everyday work over its master: it admits work only while the
    // machine is connecting or connected and not being removed, and reports unanswered scripts
    // here.
    std::shared_ptr<SSHCommandRunner> runner();
    // For the removal steps, whatever the state; `own`: connections of its own.
    std::shared_ptr<SSHCommandRunner> removalRunner(bool own);

    // Starts an attempt unless removed, connecting or connected. Returns at once.
    void connect();
    void disconnect();
    void update(const Machine &machine);
    void beginRemoval();
    void cancelRemoval();
    void finishRemoval();
    // This computer's network changed or it woke.
    void networkChanged();
    // A channel of the machine ended; a connected machine whose master is gone is unreachable.
    void channelEnded();
    // Connects made to make the runtime folder again lie at least this far apart: a folder that
    // goes at once again (one only some logins see) is not chased in a loop of connects.
    static constexpr std::chrono::minutes remakeSpacing{5};
    // What became of a word that the runtime folder there is gone.
    enum class FolderRemake {
        // A connect that makes it anew begins, on a thread of the connection's own.
        now,
        // It was made again less than `remakeSpacing` ago: the next connect makes it, and the
        // first word after that spacing starts one. Answered to the first word of a connection.
        deferred,
        // Nothing more to do: deferred already, a connect is under way, or not connected.
        nothing
    };
    // What a connect prepared there is gone (the runtime folder). Returns at once.
    FolderRemake prepareAgain();
    void callFoundUnreachable(const SSHCommandRunner::Unanswered &unanswered);
    // A runner's report of a script the machine did not answer. It may come from a channel's
    // own thread, or from one that the loss stops (the mirror's), so callFoundUnreachable runs
    // on a thread of the connection's own, which owns no channel and which nothing the loss
    // does waits for. Returns at once; reports are handled one at a time, in order.
    void reportUnanswered(const SSHCommandRunner::Unanswered &unanswered);
    // Whether a channel over the master opens now.
    bool probe();

    // Starts the transport's master within the deadline and judges how it went.
    static MasterStart startMaster(const SSHTransport &transport, CommandRunning &local,
                                   std::chrono::nanoseconds deadline, std::stop_token stop = {});
    static bool masterAnswers(const SSHTransport &transport, CommandRunning &local,
                              std::chrono::nanoseconds deadline);
    // The pid a master names in ssh -O check's error output ("pid=" and digits), when above 1.
    static std::optional<std::int32_t> masterPID(std::string_view checkOutput);
    // Removes the destination's control socket when nobody listens on it.
    static void removeStaleSocket(const SSHTransport &transport, CommandRunning &local,
                                  std::stop_token stop = {});
    // ssh's complaint needs a person (a password, a pass phrase, a host key to accept...).
    static bool wantsAPerson(std::string_view line);
    // The interactive sign-in; `onUp` is called once the master answers.
    static SignInCommand signIn(const SSHTransport &transport,
                                std::shared_ptr<CommandRunning> local, std::function<void()> onUp);

private:
    class Task;
    struct MasterProcess {
        std::int32_t pid;
        Date started;
    };

    explicit MachineConnection(Parts parts);

    SSHTransport transport(const std::optional<std::string> &destination = std::nullopt) const;
    void begin();
    void beginLocked(std::unique_lock<std::mutex> &guard);
    void run(std::uint64_t generation, std::stop_token stop);
    bool recordMaster(const SSHTransport &transport);
    void refuse(const MachineAttention &attention);
    void becomeUnreachable(const std::string &reason);
    void scheduleRetry();
    std::optional<SSHCommandRunner::Unanswered> takeReport();
    void retryNow();
    void reconnect();
    void changeState(MachineState state);
    void endMaster(const std::optional<std::string> &destination = std::nullopt);
    bool admits() const;
    void cancelTasks(std::unique_lock<std::mutex> &guard);

    const MachineID id_;
    const std::filesystem::path controlDirectory_;
    const std::filesystem::path ssh_;
    const Environment environment_;
    const std::shared_ptr<CommandRunning> local_;
    const Hooks hooks_;
    const Sleep sleep_;
    const std::shared_ptr<WallClock> clock_;
    const std::chrono::nanoseconds probeDeadline_;
    const std::chrono::nanoseconds masterDeadline_;
    const std::shared_ptr<ProcessInspecting> inspector_;
    const std::shared_ptr<RemoteChannelBudget> channels_;

    mutable std::mutex lock_;
    Machine machine_;
    MachineState state_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<Task> attempt_;
    std::shared_ptr<Task> retry_;
    std::vector<std::shared_ptr<Task>> tasks_;
    std::deque<SSHCommandRunner::Unanswered> reports_;
    bool isServingReports_ = false;
    int failures_ = 0;
    std::optional<Date> unreachableSince_;
    // When the runtime folder was last prepared again, and the generations in which a connect
    // for it was asked for and in which one was deferred.
    std::optional<Date> preparedAgainAt_;
    std::optional<std::uint64_t> remakeAsked_;
    std::optional<std::uint64_t> remakeDeferred_;
    bool isRemoved_ = false;
    std::optional<MasterProcess> masterProcess_;
};

} // namespace corvane::core
