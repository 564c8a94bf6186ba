#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Kit/Park.h"
#include "CorvaneUI/Machines/MachineBadge.h"
#include "CorvaneUI/Machines/StreamFeed.h"
#include "CorvaneUI/Presentation/MachineCopying.h"

#include "CorvaneCore/Remote/Connection/MachineContracts.h"

#include "model/Machine.h"
#include "model/MachineID.h"
#include "model/Uuid.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

class MachineServiceGuard;
class MachineServicePort;
class SystemWake;

// The interface's one picture of the remote computers: it follows the machines service's
// complete lists of statuses and turns each into the tables every window, sheet and settings
// pane reads. Tables are replaced whole, and only when they change. Main thread only; one per
// application.
class MachinesModel : public ObservableObject {
    Q_OBJECT
public:
    using Badges = std::unordered_map<MachineID, MachineBadge>;
    using Homes = std::unordered_map<MachineID, std::string>;
    using MachineSet = std::unordered_set<MachineID>;

    static const std::vector<std::string> icons;
    static const std::vector<std::string> macIcons;

    MachinesModel(MachineServicePort &service, Background &background, QObject *parent = nullptr);
    ~MachinesModel() override;

    // The service the model follows; remote folder pickers ask it too.
    MachineServicePort &service() const { return service_; }
    // The service for work off the main thread, closed when the model goes.
    std::shared_ptr<MachineServiceGuard> serviceGuard() const { return guard_; }

    // Observed tables.
    const std::vector<core::MachineStatus> &statuses() const {
        return track(statuses_, &MachinesModel::statusesChanged);
    }
    const Badges &badges() const { return track(badges_, &MachinesModel::badgesChanged); }
    const std::vector<MachineBadge> &orderedBadges() const {
        return track(orderedBadges_, &MachinesModel::orderedBadgesChanged);
    }
    const Homes &homes() const { return track(homes_, &MachinesModel::homesChanged); }
    const std::vector<MachineCopying> &copying() const {
        return track(copying_, &MachinesModel::copyingChanged);
    }
    const MachineSet &unsettled() const {
        return track(unsettled_, &MachinesModel::unsettledChanged);
    }
    const MachineSet &removed() const { return track(removed_, &MachinesModel::removedChanged); }

    // How many files with unsaved edits are open on a computer; installed by the editor's store.
    std::function<int(const MachineID &)> unsavedFileCount;
    // Called after a computer was removed; each window keeps its own entry under its own key.
    std::map<Uuid, std::function<void(const MachineID &)>> removalHandlers;

    // What was learned of a stored computer at its last connect, if anything.
    using RecordedFacts = std::function<std::optional<core::MachineFacts>(const Machine &)>;
    // Shows the stored computers until the service first answers: with the facts of their last
    // connect (their home among them), and off, but those that connect by themselves, which show
    // as connecting until the service tells of an attempt of its own.
    void seed(const std::vector<Machine> &machines, const RecordedFacts &recorded = {});
    void start();
    void stop();

    // True for this computer (none); false for a computer without a badge or removed here.
    bool shows(const std::optional<MachineID> &machine) const;
    bool isConnected(const MachineID &machine) const;
    std::optional<core::MachineStatus> status(const MachineID &machine) const;
    std::optional<std::string> name(const std::optional<MachineID> &machine) const;
    bool hasMachines() const { return !orderedBadges().empty(); }
    std::set<std::string> usedIcons() const;
    // Each icon with the names of the computers that have it, in the statuses' order; `leftOut`
    // is not counted (a computer choosing its own icon again).
    std::map<std::string, std::vector<std::string>>
    iconOwners(const std::optional<MachineID> &leftOut = std::nullopt) const;
    static std::string firstFreeIcon(bool isMac, const std::set<std::string> &used);

    // Returns once the computer is connected, or when the token ends; never fails.
    QCoro::Task<> waitUntilConnected(MachineID machine, Token token);
    // Asks the service to connect the computer now, off the main thread; its outcome shows as
    // the computer's next status.
    QCoro::Task<> connectMachine(MachineID machine);
    // The computer was just added: one removed here shows again at once.
    void added(const MachineID &machine);
    // Removes the computer through the service (its error reaches the caller unchanged), hides
    // it at once and tells every removal handler.
    QCoro::Task<> remove(MachineID machine, bool stoppingSessions);

    // Applies one list of statuses; lists from the service arrive here.
    void apply(const std::vector<core::MachineStatus> &list, bool fromService);

Q_SIGNALS:
    void statusesChanged();
    void badgesChanged();
    void orderedBadgesChanged();
    void homesChanged();
    void copyingChanged();
    void unsettledChanged();
    void removedChanged();

private:
    struct Waiter {
        MachineID machine;
        Park park;
    };

    static QCoro::Task<> readStatuses(QPointer<MachinesModel> self, Token token,
                                      AsyncQueue<std::vector<core::MachineStatus>> queue);
    void resumeConnectWaiters();
    // The list as shown: a computer seeded as connecting by itself stays so through the
    // service's lists that still say off, those published before its attempt began.
    std::vector<core::MachineStatus> connectingBySelf(const std::vector<core::MachineStatus> &list);
    void resumeWaiter(std::uint64_t id);

    MachineServicePort &service_;
    std::shared_ptr<MachineServiceGuard> guard_;
    Background &background_;
    std::vector<core::MachineStatus> statuses_;
    Badges badges_;
    std::vector<MachineBadge> orderedBadges_;
    Homes homes_;
    std::vector<MachineCopying> copying_;
    MachineSet unsettled_;
    MachineSet removed_;
    MachineSet removalsSeen_;
    std::map<std::uint64_t, Waiter> connectWaiters_;
    std::uint64_t nextWaiter_ = 0;
    bool isSeeded_ = false;
    // Stored computers that connect by themselves and the service has told nothing else of yet.
    MachineSet connectingBySelf_;
    bool hasHeardFromService_ = false;
    std::unique_ptr<StreamFeed<std::vector<core::MachineStatus>>> feed_;
    std::unique_ptr<SystemWake> wake_;
    TaskSlot subscription_{this};
};

} // namespace corvane::ui
