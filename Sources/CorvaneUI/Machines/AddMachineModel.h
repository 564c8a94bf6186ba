#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Machines/StreamFeed.h"

#include "CorvaneCore/Remote/Connection/MachineContracts.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane::ui {

class MachineServicePort;
class MachinesModel;

// What the Add Remote Computer sheet edits and runs: the destination, name and icon typed, the
// check of the destination with its lines as they arrive, when Test and Add are allowed, and
// the add. One model per opening of the sheet; nothing is stored before Add. Main thread.
class AddMachineModel : public ObservableObject {
    Q_OBJECT

public:
    struct Phase {
        enum class Kind { editing, checking, finished, adding };
        Kind kind = Kind::editing;
        // finished only: the check allows the computer to be added.
        bool canAdd = false;
        bool operator==(const Phase &) const = default;
    };
    enum class Action { test, add };
    using Lines = std::map<core::MachineCheck::Item, core::MachineCheck>;

    AddMachineModel(MachineServicePort &service, Background &background,
                    std::set<std::string> usedIcons, std::function<void(const MachineID &)> onAdded,
                    std::function<std::optional<std::string>(const MachineID &)> addedName,
                    QObject *parent = nullptr);
    // Over the application's machines model, which learns of the computer once it is added.
    AddMachineModel(MachinesModel &machines, Background &background, QObject *parent = nullptr);
    ~AddMachineModel() override;

    const std::string &destination() const {
        return track(destination_, &AddMachineModel::changed);
    }
    const std::string &name() const { return track(name_, &AddMachineModel::changed); }
    const std::string &icon() const { return track(icon_, &AddMachineModel::changed); }
    const std::vector<std::string> &hosts() const {
        return track(hosts_, &AddMachineModel::changed);
    }
    const Lines &lines() const { return track(lines_, &AddMachineModel::changed); }
    const std::optional<std::string> &signInLine() const {
        return track(signInLine_, &AddMachineModel::changed);
    }
    const std::optional<std::string> &home() const {
        return track(home_, &AddMachineModel::changed);
    }
    const Phase &phase() const { return track(phase_, &AddMachineModel::changed); }
    const std::optional<std::string> &addError() const {
        return track(addError_, &AddMachineModel::changed);
    }

    void setDestination(const std::string &destination);
    void editName(const std::string &name);
    void chooseIcon(const std::string &icon);
    std::optional<std::string> machineName(const MachineID &machine) const;

    std::string displayName() const;
    Action action() const;
    bool canTest() const;
    bool canAdd() const;
    // One line per check item in the items' order; pending where nothing came yet.
    std::vector<core::MachineCheck> orderedLines() const;

    QCoro::Task<> loadHosts();
    void test();
    QCoro::Task<bool> add();
    void cancel();

    // Told of the computer once it is added, after the owner: the pane that opened the sheet
    // selects it.
    std::function<void(const MachineID &)> onAddedHere;

    // The name a destination suggests: the host, without a user, a port or brackets.
    static std::string alias(const std::string &destination);
    // Spaces and tabs at both ends removed.
    static std::string trimmed(const std::string &text);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> readCheck(AsyncQueue<core::MachineCheckEvent> queue, Token token);
    void receive(const core::MachineCheckEvent &event);
    template <class T> void set(T &field, T value) {
        assign(field, std::move(value), &AddMachineModel::changed);
    }

    MachineServicePort &service_;
    Background &background_;
    std::set<std::string> usedIcons_;
    std::function<void(const MachineID &)> onAdded_;
    std::function<std::optional<std::string>(const MachineID &)> addedName_;
    std::string destination_;
    std::string name_;
    std::string icon_;
    std::vector<std::string> hosts_;
    Lines lines_;
    std::optional<std::string> signInLine_;
    std::optional<std::string> home_;
    Phase phase_;
    std::optional<std::string> addError_;
    bool nameEdited_ = false;
    bool iconChosen_ = false;
    bool isMac_ = false;
    std::unique_ptr<StreamFeed<core::MachineCheckEvent>> feed_;
    TaskSlot checking_{this};
};

} // namespace corvane::ui
