#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"

#include "CorvaneCore/Remote/Connection/MachineContracts.h"

#include "model/MachineID.h"
#include "model/ProjectFileError.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace corvane::ui {

class MachineServiceGuard;

// A folder path typed for a remote computer: checked there half a second after typing stops,
// the computer's answer kept and worded for the sheet, and a missing folder made on request
// where the caller allows it. Main thread only; one per sheet.
class RemoteFolderModel : public ObservableObject {
    Q_OBJECT
public:
    // Nothing asked, a check under way, or the computer's answer for the current path.
    struct Answer {
        struct None {
            bool operator==(const None &) const = default;
        };
        struct Checking {
            bool operator==(const Checking &) const = default;
        };
        std::variant<None, Checking, core::RemoteFolderAnswer> value;
        bool operator==(const Answer &) const = default;
    };

    using LookUp = std::function<QCoro::Task<core::RemoteFolderAnswer>(std::string, MachineID)>;
    using Make = std::function<QCoro::Task<>(std::string, MachineID)>;

    static constexpr std::chrono::milliseconds typingPause{500};

    RemoteFolderModel(MachineID machine, std::string machineName, std::string path,
                      std::optional<std::string> home, Make make, LookUp lookUp, Sleeper &sleeper,
                      QObject *parent = nullptr);
    // Over the machines service, called off the main thread through its guard: a check still
    // queued when the service goes answers unknown.
    static std::unique_ptr<RemoteFolderModel>
    overService(MachineID machine, std::string machineName, std::string path,
                std::shared_ptr<MachineServiceGuard> service, bool makesFolders,
                std::optional<std::string> home, Background &background, Sleeper &sleeper);

    const std::string &path() const { return track(path_, &RemoteFolderModel::pathChanged); }
    void setPath(std::string path);
    const Answer &answer() const { return track(answer_, &RemoteFolderModel::answerChanged); }
    const std::optional<std::string> &makingPath() const {
        return track(makingPath_, &RemoteFolderModel::makingPathChanged);
    }
    const std::optional<std::string> &makeFailure() const {
        return track(makeFailure_, &RemoteFolderModel::makeFailureChanged);
    }
    // The computer's name as it was when the picker opened.
    const std::string &machineName() const { return machineName_; }

    std::optional<std::string> chosen() const;
    bool makesFolders() const { return static_cast<bool>(make_); }
    bool isMaking() const;
    std::optional<std::string> folderToMake() const;
    std::optional<std::string> message() const;

    // Checks the current path at once.
    void submit();
    void makeFolder();

    // The clean absolute path a typed path names, or none.
    static std::optional<std::string> absolute(const std::string &typed,
                                               const std::optional<std::string> &home);
    // Why Make Folder cannot make the typed path.
    static std::string unmakeable(const std::string &typed, const std::optional<std::string> &home,
                                  const std::string &machineName);
    std::string whyNotMade(const std::exception_ptr &failure, const std::string &target) const;

Q_SIGNALS:
    void pathChanged();
    void answerChanged();
    void makingPathChanged();
    void makeFailureChanged();

private:
    std::string trimmedPath() const;
    static QCoro::Task<> checkLater(QPointer<RemoteFolderModel> self, Token token, bool afterPause);
    static QCoro::Task<> make(QPointer<RemoteFolderModel> self, std::string typed,
                              std::string target);

    MachineID machine_;
    std::string machineName_;
    std::string path_;
    Answer answer_;
    std::optional<std::string> home_;
    std::optional<std::string> makingPath_;
    std::optional<std::string> makeFailure_;
    LookUp lookUp_;
    Make make_;
    Sleeper &sleeper_;
    std::optional<std::string> asked_;
    TaskSlot check_{this};
};

} // namespace corvane::ui
