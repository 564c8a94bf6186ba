/*
 * Keeps the tables of remote computers by rebuilding them all from each list of statuses. A list
 * comes from seed() before the service answers, or from the feed that start() opens and
 * readStatuses() drains; both go through apply(), which holds back removed computers, fills the
 * tables and then wakes those waiting for a connection. Calls to the service run off the main
 * thread through a shared guard, and the destructor closes it. Coroutines that use the model after
 * a wait hold it by QPointer and look again before touching it.
 */
#include "CorvaneUI/Machines/MachinesModel.h"

#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/SystemWake.h"

#include <algorithm>

namespace corvane::ui {

namespace {

using MachineKind = core::MachineState::Kind;

// Tells the service this computer woke; the answer does not matter.
QCoro::Task<> tellWoke(std::shared_ptr<MachineServiceGuard> service, Background *background) {
    // The job holds its own share of the guard and no pointer to the model, so it can finish after
    // the model is gone.
    auto telling = [service] {
        service->run([](MachineServicePort &port) { port.systemDidWake(); });
    };
    co_await offMain(*background, telling);
}

} // namespace

// The order counts: firstFreeIcon() hands out the first entry not yet in use.
const std::vector<std::string> MachinesModel::icons{
    "server.rack", "pc",       "desktopcomputer", "laptopcomputer", "macmini",
    "display",     "cpu",      "externaldrive",   "shippingbox",    "cube",
    "hexagon",     "triangle", "diamond",         "circle.grid.2x2"};

// Tried before the general list for a Mac. Each name is in that list too, so firstFreeIcon() has
// to skip the repeats.
const std::vector<std::string> MachinesModel::macIcons{"laptopcomputer", "macmini",
                                                       "desktopcomputer", "display"};

MachinesModel::MachinesModel(MachineServicePort &service, Background &background, QObject *parent)
    : ObservableObject(parent), service_(service),
      guard_(std::make_shared<MachineServiceGuard>(service)), background_(background) {}

MachinesModel::~MachinesModel() {
    stop();
    // Work still queued off the main thread may outlive the service.
    guard_->close();
}

// The service begins connecting the computers that connect by themselves only once it has
// started, some seconds into a start: shown off meanwhile, they would offer Connect for what is
// already coming.
void MachinesModel::seed(const std::vector<Machine> &machines, const RecordedFacts &recorded) {
    // Stored data must not replace anything already shown, so a second seeding or one after the
    // service's first accepted list does nothing.
    if (hasHeardFromService_ || !statuses_.empty() || machines.empty())
        return;
    isSeeded_ = true;
    std::vector<core::MachineStatus> list;
    for (const Machine &machine : machines) {
        // Remembered so that a service list still saying off does not undo the connecting state
        // given below.
        if (machine.autoConnect)
            connectingBySelf_.insert(machine.id());
        list.push_back(
            {machine,
             machine.autoConnect ? core::MachineState::connecting() : core::MachineState::off(),
             recorded ? recorded(machine) : std::nullopt,
             {},
             {},
             false});
    }
    // Passed as not from the service, which leaves hasHeardFromService_ false and isSeeded_ true.
    apply(list, false);
}

// Works on a copy and rebuilds the set of computers still waiting for their first attempt. A
// seeded computer reported off is shown connecting; once it is reported connecting it leaves the
// set, so a later off is shown as off.
std::vector<core::MachineStatus>
MachinesModel::connectingBySelf(const std::vector<core::MachineStatus> &list) {
    std::vector<core::MachineStatus> shown = list;
    MachineSet still;
    for (core::MachineStatus &status : shown) {
        if (!connectingBySelf_.contains(status.id()))
            continue;
        // Any state but off is news of the computer itself, and one no longer set to connect by
        // itself has nothing coming. Both keep the service's state and leave the set.
        if (status.state.kind != MachineKind::off || !status.machine.autoConnect)
            continue;
        status.state = core::MachineState::connecting();
        still.insert(status.id());
    }
    // Computers absent from the list drop out here as well, since only those met in the loop were
    // carried over.
    connectingBySelf_ = std::move(still);
    return shown;
}

// The feed doubles as the mark of being started, so a second call changes nothing until stop()
// clears it.
void MachinesModel::start() {
    if (feed_)
        return;
    MachineServicePort *service = &service_;
    feed_ = std::make_unique<StreamFeed<std::vector<core::MachineStatus>>>(
        [service] { return service->statuses(); });
    detach(readStatuses(this, subscription_.begin(), feed_->queue()), "the computers' statuses");
    Background *background = &background_;
    // The callback captures the guard and the background rather than the model, so it needs no
    // check that the model still lives.
    wake_ = std::make_unique<SystemWake>([guard = guard_, background] {
        detach(tellWoke(guard, background), "telling of the wake");
    });
}

// Ends the reading and lets go of the feed and the wake watcher. The tables stay as they were, and
// start() may follow again.
void MachinesModel::stop() {
    subscription_.cancel();
    feed_.reset();
    wake_.reset();
}

QCoro::Task<> MachinesModel::readStatuses(QPointer<MachinesModel> self, Token token,
                                          AsyncQueue<std::vector<core::MachineStatus>> queue) {
    while (true) {
        auto list = co_await queue.next();
        // The model may have been destroyed or stopped during the wait, so self is tested before
        // any use. An empty optional means there are no more lists.
        if (!self || !token.alive() || !list)
            co_return;
        self->apply(*list, true);
    }
}

// Builds every table in locals first and assigns them at the end. A removed computer stays hidden
// until the service has dropped it once: with A removed, a late list of A and B shows only B, a
// list of B alone records the removal as seen, and a further list of A and B shows A again.
void MachinesModel::apply(const std::vector<core::MachineStatus> &list, bool fromService) {
    if (fromService) {
        // An empty first answer does not wipe the stored computers shown until then.
        if (isSeeded_ && list.empty())
            return;
        isSeeded_ = false;
        hasHeardFromService_ = true;
    }
    const std::vector<core::MachineStatus> told =
        fromService && !connectingBySelf_.empty() ? connectingBySelf(list) : list;

    // Taken from the full list, before hidden computers are filtered out, as the question is what
    // the service still names.
    MachineSet ids;
    for (const core::MachineStatus &status : list)
        ids.insert(status.id());
    for (const MachineID &machine : removed_) {
        if (!ids.contains(machine))
            removalsSeen_.insert(machine);
    }
    // Listed again after the service had dropped it: it was added anew.
    MachineSet back;
    for (const MachineID &machine : removed_) {
        if (ids.contains(machine) && removalsSeen_.contains(machine))
            back.insert(machine);
    }
    if (!back.empty()) {
        mutate(
            removed_,
            [&](MachineSet &set) {
                for (const MachineID &machine : back)
                    set.erase(machine);
            },
            &MachinesModel::removedChanged);
        // Forgotten along with the removal, so that removing the computer again waits for a new
        // list without it.
        for (const MachineID &machine : back)
            removalsSeen_.erase(machine);
    }

    std::vector<core::MachineStatus> shown;
    for (const core::MachineStatus &status : told) {
        if (!removed_.contains(status.id()))
            shown.push_back(status);
    }

    Badges badges;
    std::vector<MachineBadge> ordered;
    Homes homes;
    std::vector<MachineCopying> copying;
    MachineSet unsettled;
    for (const core::MachineStatus &status : shown) {
        // Should an id come twice, the first status makes the badge and the ordered list repeats
        // that badge.
        const MachineBadge &badge = badges.try_emplace(status.id(), status).first->second;
        ordered.push_back(badge);
        if (status.facts)
            homes.try_emplace(status.id(), status.facts->home);
        // Only a connected computer counts as copying, and it does so until both its first sync
        // and its index are done.
        if (status.state.kind == MachineKind::connected &&
            (!status.mirror.isFirstSyncDone || !status.hasIndexSettled))
            copying.push_back({status.id(), status.machine.name, status.mirror.filesDone,
                               status.mirror.filesTotal});
        if (!status.hasIndexSettled)
            unsettled.insert(status.id());
    }
    assign(statuses_, std::move(shown), &MachinesModel::statusesChanged);
    assign(badges_, std::move(badges), &MachinesModel::badgesChanged);
    assign(orderedBadges_, std::move(ordered), &MachinesModel::orderedBadgesChanged);
    assign(homes_, std::move(homes), &MachinesModel::homesChanged);
    assign(copying_, std::move(copying), &MachinesModel::copyingChanged);
    assign(unsettled_, std::move(unsettled), &MachinesModel::unsettledChanged);
    // Must come after the badges are assigned, because isConnected() reads them.
    resumeConnectWaiters();
}

// Both tables are asked because remove() marks a computer at once, while its badge stays until the
// next list is applied.
bool MachinesModel::shows(const std::optional<MachineID> &machine) const {
    if (!machine)
        return true;
    if (!badges().contains(*machine))
        return false;
    return !removed().contains(*machine);
}

bool MachinesModel::isConnected(const MachineID &machine) const {
    const auto found = badges().find(machine);
    return found != badges().end() && found->second.state &&
           found->second.state->kind == MachineKind::connected;
}

std::optional<core::MachineStatus> MachinesModel::status(const MachineID &machine) const {
    for (const core::MachineStatus &status : statuses()) {
        if (status.id() == machine)
            return status;
    }
    return std::nullopt;
}

std::optional<std::string> MachinesModel::name(const std::optional<MachineID> &machine) const {
    if (!machine)
        return std::nullopt;
    const auto found = badges().find(*machine);
    if (found == badges().end())
        return std::nullopt;
    return found->second.name;
}

std::set<std::string> MachinesModel::usedIcons() const {
    std::set<std::string> used;
    for (const core::MachineStatus &status : statuses())
        used.insert(status.machine.icon);
    return used;
}

std::map<std::string, std::vector<std::string>>
MachinesModel::iconOwners(const std::optional<MachineID> &leftOut) const {
    std::map<std::string, std::vector<std::string>> owners;
    // With nothing left out the comparison is unequal for every computer, so all are counted.
    for (const core::MachineStatus &status : statuses())
        if (status.machine.id() != leftOut)
            owners[status.machine.icon].push_back(status.machine.name);
    return owners;
}

// For a Mac the Mac icons come first and the rest follow in the general order. With laptopcomputer
// in use a Mac gets macmini; with server.rack in use another computer gets pc.
std::string MachinesModel::firstFreeIcon(bool isMac, const std::set<std::string> &used) {
    std::vector<std::string> candidates;
    if (isMac)
        candidates = macIcons;
    for (const std::string &icon : icons) {
        if (std::find(candidates.begin(), candidates.end(), icon) == candidates.end())
            candidates.push_back(icon);
    }
    for (const std::string &icon : candidates) {
        if (!used.contains(icon))
            return icon;
    }
    // With every icon taken, the first candidate is given out again, so the result is never empty.
    return candidates.front();
}

// Parks the caller under a fresh number. Either a list that shows the computer connected or the
// end of the token wakes it, so the caller has to look which of the two happened.
QCoro::Task<> MachinesModel::waitUntilConnected(MachineID machine, Token token) {
    if (!token.alive() || isConnected(machine))
        co_return;
    QPointer<MachinesModel> self(this);
    const std::uint64_t id = nextWaiter_++;
    const Park park;
    connectWaiters_.emplace(id, Waiter{machine, park});
    // If the model is gone its table of waiters is gone too, so the park is woken directly;
    // otherwise the caller would hang.
    const std::uint64_t ending = token.onEnd([self, id, park] {
        if (self)
            self->resumeWaiter(id);
        else
            park.wake();
    });
    co_await park;
    // Nothing after the wait touches the model, which may have been destroyed by now.
    token.forget(ending);
}

// The entry is erased before waking, so a waiter is woken once from here, and a late call with its
// number finds nothing.
void MachinesModel::resumeWaiter(std::uint64_t id) {
    const auto found = connectWaiters_.find(id);
    if (found == connectWaiters_.end())
        return;
    const Park park = found->second.park;
    connectWaiters_.erase(found);
    park.wake();
}

void MachinesModel::resumeConnectWaiters() {
    // Numbers are collected first because resumeWaiter() erases from the map being walked.
    std::vector<std::uint64_t> ready;
    for (const auto &[id, waiter] : connectWaiters_) {
        if (isConnected(waiter.machine))
            ready.push_back(id);
    }
    for (std::uint64_t id : ready)
        resumeWaiter(id);
}

// Also clears the seen mark, which belongs to the earlier removal.
void MachinesModel::added(const MachineID &machine) {
    removalsSeen_.erase(machine);
    if (removed_.contains(machine))
        mutate(
            removed_, [&](MachineSet &set) { set.erase(machine); }, &MachinesModel::removedChanged);
}

QCoro::Task<> MachinesModel::connectMachine(MachineID machine) {
    auto connecting = [service = guard_, machine] {
        service->run([&](MachineServicePort &port) { port.connect(machine); });
    };
    co_await offMain(background_, std::move(connecting));
}

QCoro::Task<> MachinesModel::remove(MachineID machine, bool stoppingSessions) {
    QPointer<MachinesModel> self(this);
    // Named rather than a temporary of the co_await: GCC 12 destroys such temporaries twice.
    auto removing = [service = guard_, machine, stoppingSessions] {
        service->run([&](MachineServicePort &port) { port.remove(machine, stoppingSessions); });
    };
    // If the service fails, the exception leaves here: the computer stays shown and no handler is
    // called.
    co_await offMain(background_, std::move(removing));
    if (!self)
        co_return;
    mutate(
        removed_, [&](MachineSet &set) { set.insert(machine); }, &MachinesModel::removedChanged);
    // A mark left from before would make the next list that still names the computer look like a
    // new adding.
    removalsSeen_.erase(machine);
    // A handler may add or drop entries: call a copy.
    const auto handlers = removalHandlers;
    for (const auto &[key, handler] : handlers)
        handler(machine);
}

} // namespace corvane::ui
