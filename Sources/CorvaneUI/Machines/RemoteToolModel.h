#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"

#include "CorvaneCore/Remote/Connection/MachineContracts.h"

#include <optional>
#include <string>

namespace corvane::ui {

class MachineServicePort;

// One agent's "Start from:" path on a remote computer: a typed path is checked there half a
// second after typing stops, and Return saves it only when that check found something runnable
// (an empty path clears the override). Main thread.
class RemoteToolModel : public ObservableObject {
    Q_OBJECT

public:
    struct Checked {
        enum class Kind { none, checking, found, unknown, notThere };
        Kind kind = Kind::none;
        core::RemoteTool tool{};
        std::string reason{};
        bool operator==(const Checked &) const = default;
    };
    static constexpr std::chrono::milliseconds pause{500};

    RemoteToolModel(ProviderID provider, MachineID machine, MachineServicePort &service,
                    Background &background, Sleeper &sleeper, QObject *parent = nullptr);

    const Checked &checked() const { return track(checked_, &RemoteToolModel::changed); }
    const std::optional<std::string> &notSaved() const {
        return track(notSaved_, &RemoteToolModel::changed);
    }

    // Every change of the field's text.
    void setPath(const std::string &path);
    // Return in the field; `name` is the computer's, for the reason a save is refused.
    void save(const std::string &name);

    // The line under the field, and whether it warns.
    static std::pair<std::string, bool> line(const Checked &checked, const std::string &name);
    static std::optional<std::string> notSavedReason(const Checked &checked,
                                                     const std::string &name);
    // The "In use:" text from what the last connect found.
    static std::string inUse(const std::optional<core::MachineFacts> &facts, ProviderID provider);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> checkLater(std::string path, Token token);
    QCoro::Task<> check(std::string path);
    QCoro::Task<> saving(std::string path, std::string name);
    QCoro::Task<> update(std::optional<std::string> path);

    ProviderID provider_;
    MachineID machine_;
    MachineServicePort &service_;
    Background &background_;
    Sleeper &sleeper_;
    std::string path_;
    Checked checked_;
    std::optional<std::string> notSaved_;
    TaskSlot pause_{this};
};

} // namespace corvane::ui
