#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"

#include "model/ProviderID.h"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class DefaultsStore;

// The application-wide preferences of the settings window, read once from the user defaults
// and written back at each change. Main thread only.
class AppSettings : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(bool programsMayCopy READ programsMayCopy NOTIFY programsMayCopyChanged)
    Q_PROPERTY(
        bool foldsEarlierSessions READ foldsEarlierSessions NOTIFY foldsEarlierSessionsChanged)
    Q_PROPERTY(bool phoneConsole READ phoneConsole NOTIFY phoneConsoleChanged)
public:
    using Executables = std::map<ProviderID, std::filesystem::path>;
    using ArgumentTexts = std::map<ProviderID, std::string>;
    using Arguments = std::map<ProviderID, std::vector<std::string>>;
    using ArgumentsConsumer = std::function<QCoro::Task<>(Arguments arguments, int revision)>;

    // The raw values of the Option-as-Meta choice: "left", "right", "both", "neither".
    static bool isOptionAsMetaRawValue(std::string_view text);

    AppSettings(DefaultsStore &defaults, const std::filesystem::path &home,
                QObject *parent = nullptr);

    static std::filesystem::path defaultNewFoldersParent(const std::filesystem::path &home);
    static Executables executableOverrides(const DefaultsStore &defaults);
    static std::optional<std::vector<std::string>> arguments(std::string_view text);

    const std::string &optionAsMeta() const;
    bool programsMayCopy() const;
    bool foldsEarlierSessions() const;
    bool phoneConsole() const;
    const std::filesystem::path &newFoldersParent() const;
    const Executables &executableOverrides() const;
    const Executables &executableOverridesInEffect() const { return executableOverridesInEffect_; }
    bool executableChangeIsPending() const;
    const ArgumentTexts &extraArgumentsText() const;
    Arguments extraArguments() const;
    int extraArgumentsRevision() const { return extraArgumentsRevision_; }

    // A raw value that is not one of the four is ignored.
    void setOptionAsMeta(const std::string &rawValue);
    void setProgramsMayCopy(bool value);
    void setFoldsEarlierSessions(bool value);
    void setPhoneConsole(bool value);
    void setNewFoldersParent(const std::filesystem::path &folder);
    void setExecutable(const std::optional<std::filesystem::path> &program, ProviderID provider);
    void setExtraArguments(const std::string &text, ProviderID provider);

    // Hands the consumer the current arguments now and those of every later change, each
    // delivery in a task of its own; the revision tells a later delivery from an earlier one.
    QCoro::Task<> deliverExtraArguments(ArgumentsConsumer consumer);

    std::function<void(const std::string &)> onOptionAsMetaChange;
    std::function<void(bool)> onPhoneConsoleChange;
    std::function<void(bool)> onProgramsMayCopyChange;
    std::function<void(const Arguments &, int)> onExtraArgumentsChange;

Q_SIGNALS:
    void optionAsMetaChanged();
    void programsMayCopyChanged();
    void foldsEarlierSessionsChanged();
    void phoneConsoleChanged();
    void newFoldersParentChanged();
    void executableOverridesChanged();
    void extraArgumentsTextChanged();

private:
    DefaultsStore &defaults_;
    std::string optionAsMeta_;
    bool programsMayCopy_;
    bool foldsEarlierSessions_;
    bool phoneConsole_;
    std::filesystem::path newFoldersParent_;
    Executables executableOverrides_;
    Executables executableOverridesInEffect_;
    ArgumentTexts extraArgumentsText_;
    int extraArgumentsRevision_ = 0;
};

} // namespace corvane::ui
