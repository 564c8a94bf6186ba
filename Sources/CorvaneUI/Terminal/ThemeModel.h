#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Terminal/ThemeStore.h"
#include "model/SessionSummary.h"
#include "model/ThemeLibrary.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace corvane::ui {

// The application's one copy of the terminal theme library and the door every theme edit goes
// through: edits show at once and are stored behind them, custom theme edits after a quiet
// period, and a refused store write rolls the edit back. Main thread.
class ThemeModel : public ObservableObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds saveQuietPeriod{250};

    ThemeModel(std::shared_ptr<ThemeStore> store, ThemeLibrary library, bool systemIsDark,
               Background &background, Sleeper &sleeper, QObject *parent = nullptr);
    ~ThemeModel() override;

    // Run after every change of the library or of the dark appearance.
    std::function<void()> onChange;

    QCoro::Task<> load();

    const ThemeLibrary &library() const { return track(library_, &ThemeModel::libraryChanged); }
    // Every theme a picker offers: the built-in ones, then the custom ones.
    std::vector<TerminalTheme> allThemes() const;
    bool systemIsDark() const { return track(systemIsDark_, &ThemeModel::systemIsDarkChanged); }
    // The appearance follower reports the desktop's dark state here.
    void setSystemIsDark(bool dark);

    TerminalTheme appTheme() const;
    TerminalTheme theme(const SessionSummary &session) const;
    TerminalTheme themeFor(const std::optional<SessionKey> &session,
                           const std::vector<UserProjectID> &userProjects,
                           const std::optional<ProjectKey> &project,
                           const std::optional<ProjectKey> &parentProject) const;

    void setTheme(const std::optional<ThemeID> &theme, const SessionKey &session);
    void setTheme(const std::optional<ThemeID> &theme, const ProjectKey &project);
    void setTheme(const std::optional<ThemeID> &theme, const UserProjectID &userProject);
    void setAppChoice(const ThemeChoice &choice);

    void save(const TerminalTheme &theme);
    TerminalTheme duplicate(const TerminalTheme &theme);
    TerminalTheme newTheme();
    void deleteTheme(const ThemeID &id);

    // The base name when free, else with " Copy", else with " Copy 2", " Copy 3" and so on.
    static std::string copyName(const std::string &base, const std::set<std::string> &taken);

Q_SIGNALS:
    void libraryChanged();
    void systemIsDarkChanged();

private:
    using StoreOperation = std::function<void(ThemeStore &)>;

    void changed();
    std::set<std::string> takenNames() const;
    void write(const std::function<void(ThemeLibrary &)> &change, StoreOperation operation);
    QCoro::Task<> persist(StoreOperation operation, ThemeLibrary before, ThemeLibrary after,
                          std::string failure);
    QCoro::Task<> saveLater(TerminalTheme theme, ThemeLibrary before, ThemeLibrary after,
                            Token token);
    QCoro::Task<> recover(ThemeLibrary expected, ThemeLibrary fallback);

    std::shared_ptr<ThemeStore> store_;
    ThemeLibrary library_;
    bool systemIsDark_;
    Background &background_;
    Sleeper &sleeper_;
    std::map<std::string, std::unique_ptr<TaskSlot>> pendingSaves_;
};

} // namespace corvane::ui
