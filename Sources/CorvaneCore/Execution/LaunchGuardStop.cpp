/*
 * Hangs up an agent process on another computer and watches until it is gone. stop() passes a row
 * of refusals first: the process must be remote, its computer must answer, it must not be Codex's
 * service, and its start must agree with the recorded one. That start then travels as proof with
 * each script, because a pid alone may have passed to a new process. watchGoing() repeats the
 * script without the hang-up until the process is gone or the grace ends.
 */
#include "CorvaneCore/Execution/LaunchGuard.h"

#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/System/CodexService.h"

#include "model/Log.h"

#include <cmath>

namespace corvane::core {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds hangUpTimeout{20};
constexpr std::chrono::seconds guardCheckTimeout{10};
constexpr std::int64_t outputLimit = 4096;
constexpr auto checkPause = 300ms;
// How far the register's start may lie from the computer's reading of it.
constexpr double startTolerance = 2.0;

// The start the process that has the pid now must have: the caller's and the computer's
// readings must agree, in ticks where the computer gives ticks, else in time.
std::optional<ExternalStopScript::Proof> proofOf(ProcessInspecting &inspector, std::int32_t pid,
                                                 Date startedAt,
                                                 std::optional<std::uint64_t> startTicks) {
    // Where the computer gives ticks they alone decide: a caller without ticks, or with other
    // ones, gets no proof, however close the times are.
    if (const auto ticks = inspector.startTicks(pid)) {
        if (startTicks && *startTicks == *ticks)
            return ExternalStopScript::StartTicks{*ticks};
        return std::nullopt;
    }
    // The caller has ticks but the computer gives none; the looser comparison of times does not
    // stand in for them.
    if (startTicks)
        return std::nullopt;
    const auto seen = inspector.startTime(pid);
    if (!seen)
        return std::nullopt;
    // The sign does not matter: a recorded start of 100.0 s and a reading of 101.5 s lie 1.5 s
    // apart and pass, while 103.0 s lies 3.0 s apart and is refused.
    const double apart = std::chrono::duration<double>(*seen - startedAt).count();
    if (std::fabs(apart) > startTolerance)
        return std::nullopt;
    // Built from the computer's own reading, not from the caller's, which may differ by up to the
    // tolerance.
    return ExternalStopScript::StartText{ExternalStopScript::startText(*seen)};
}

} // namespace

bool LaunchGuard::stop(const ProcessRef &process, Date startedAt,
                       std::optional<std::uint64_t> startTicks) const {
    const auto &log = Log::remote();
    const std::string name = process.description();
    // Must come before the registry lookup, which dereferences the process's machine.
    if (process.isLocal()) {
        log.notice("the launch guard stops only another machine's processes; {} is this "
                   "computer's",
                   Log::pub(name));
        return false;
    }
    const auto ports = registry_->ports(*process.machine());
    if (!ports || !ports->link || !ports->link->remote || !ports->processInspector) {
        log.notice("declined to stop {}: its machine is not here", Log::pub(name));
        return false;
    }
    try {
        // Refreshed before the inspector is used, since the service test and the proof below rest
        // on its readings.
        if (ports->link->refresh)
            ports->link->refresh();
    } catch (const std::exception &error) {
        log.notice("declined to stop {}: {}", Log::pub(name), Log::priv(reason(error)));
        return false;
    }
    auto &inspector = *ports->processInspector;
    if (!inspector.isAnswering())
        return false;
    const std::int32_t pid = process.number();
    if (CodexService::isService(pid, inspector)) {
        log.error("refused to stop {}: it is Codex's background service", Log::pub(name));
        return false;
    }
    const auto proof = proofOf(inspector, pid, startedAt, startTicks);
    if (!proof) {
        log.notice("declined to stop {}: it is not the process that was seen", Log::pub(name));
        return false;
    }
    const auto remote = ports->link->remote->leasing(RemoteChannelKind::script);
    ExternalStopScript::Answer first = ExternalStopScript::Answer::unreadable;
    try {
        // The last argument is true only here; the watch passes false, so the hang-up is asked for
        // once.
        const auto result = remote->run(ExternalStopScript::script(pid, *proof, "/proc", true),
                                        hangUpTimeout, outputLimit);
        // Cut-off output is not parsed, as its beginning could be taken for a whole answer. It
        // counts as unreadable and the stop returns false.
        first = result.isTruncated ? ExternalStopScript::Answer::unreadable
                                   : ExternalStopScript::answer(result.output);
    } catch (const std::exception &error) {
        log.notice("could not stop {}: {}", Log::pub(name), Log::priv(reason(error)));
        return false;
    }
    switch (first) {
    // Already gone before anything was sent, so there is nothing to watch.
    case ExternalStopScript::Answer::gone:
        return true;
    case ExternalStopScript::Answer::sent:
        log.info("hung up {} on its machine", Log::pub(name));
        return watchGoing(*remote, pid, *proof);
    default:
        log.notice("did not stop {}: {}", Log::pub(name),
                   Log::pub(std::string(ExternalStopScript::name(first))));
        return false;
    }
}

bool LaunchGuard::watchGoing(RemoteRunning &remote, std::int32_t pid,
                             const ExternalStopScript::Proof &proof) const {
    const Date deadline = waits_->now() + machineStopGrace_;
    for (;;) {
        // Tested before the pause, so a grace of zero returns false without a look. With a grace
        // of 1 s and instant answers the looks come at 0.3, 0.6, 0.9 and 1.2 s: the last pause
        // began before the deadline and is seen through.
        if (!(waits_->now() < deadline))
            return false;
        // A stop asked of the pause is ignored: the watch runs to its deadline.
        waits_->sleep(checkPause, {});
        // A failed look proves nothing about the process, so the error is dropped and the next
        // round tries again.
        try {
            const auto result = remote.run(ExternalStopScript::script(pid, proof, "/proc", false),
                                           guardCheckTimeout, outputLimit);
            const auto answer = result.isTruncated ? ExternalStopScript::Answer::unreadable
                                                   : ExternalStopScript::answer(result.output);
            // Another process on the pid means that the one hung up has ended. In stop() the same
            // answer gives false, because there nothing had been sent.
            if (answer == ExternalStopScript::Answer::gone ||
                answer == ExternalStopScript::Answer::another)
                return true;
        } catch (...) {
        }
    }
}

} // namespace corvane::core
