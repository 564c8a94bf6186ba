#pragma once

#include "CorvaneUI/Browser/ProjectGroup.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/WindowModel/ListTiers.h"

#include "model/ProjectKey.h"
#include "model/ReportedActivity.h"
#include "model/SessionSummary.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane::ui {

class WelcomeState;
class ListTiers;
class WindowLayout;
class WindowSaving;
class SessionBrowserModel;

// The list as drawn with its Earlier folds: each folder group's current sessions, its earlier
// ones under a fold, and the folders with nothing current under one fold of their own. Folds
// the user opened are saved with the window; folds opened because a hidden session was opened
// are not.
class EarlierFolds : public ObservableObject {
    Q_OBJECT
public:
    // The runs here and elsewhere that keep a row out of the Earlier fold (absent without a
    // runner), and the welcome state.
    struct Services {
        const RunLookup *lookup = nullptr;
        const ElsewhereSessions *elsewhere = nullptr;
        WelcomeState *welcome = nullptr;
    };

    // A folder as drawn: its current sessions, and its earlier ones after them while its fold
    // is open.
    struct TieredGroup {
        ProjectGroup shown;
        std::vector<SessionSummary> current;
        std::vector<SessionSummary> earlier;
        bool operator==(const TieredGroup &) const = default;
    };
    struct ListLayout {
        std::vector<TieredGroup> current;
        std::vector<ProjectGroup> dormant;
        bool operator==(const ListLayout &) const = default;
    };
    enum class OpenPlace { list, switcher };

    // The list and its tiers the folds are drawn over, and the layout that keeps them.
    struct Facets {
        SessionBrowserModel &browser;
        ListTiers &tiers;
        WindowLayout &layout;
        WindowSaving &saving;
    };

    EarlierFolds(Services services, Facets facets);

    ListLayout listLayout() const;
    std::vector<ProjectGroup> drawnGroups(const ListLayout &layout) const;
    // The sessions of the list in the order it draws them now.
    std::vector<SessionSummary> drawnSessions() const;
    bool isEarlierOpen(const ProjectKey &group) const;
    bool isEarlierProjectsOpen() const;
    const std::set<ProjectKey> &earlierOpenedByNavigation() const {
        return track(earlierOpenedByNavigation_, &EarlierFolds::navigationChanged);
    }
    bool earlierProjectsOpenedByNavigation() const {
        return track(earlierProjectsOpenedByNavigation_, &EarlierFolds::navigationChanged);
    }

    void setEarlierOpen(bool open, const ProjectKey &group);
    void setEveryEarlierOpen(bool open);
    void setEarlierProjectsOpen(bool open);
    // Opens, as navigation, the fold that hides the session.
    void uncoverInList(const std::optional<SessionSummary> &session);
    void noteOpen(const SessionSummary &session, OpenPlace from) const;

    bool listFoldsSomething() const;
    bool showsEarlierNotice() const;
    std::string projectListTitle() const;
    static std::string earlierHelp(int count);
    static std::string earlierProjectsHelp(int count);
    std::optional<SessionState> liveMark(const std::vector<SessionSummary> &sessions) const;

Q_SIGNALS:
    void navigationChanged();

private:
    // One folder's sessions split into current and earlier ones. A split the settled tiers
    // alone decided is kept while the folder's sessions and those tiers stay, so that a
    // delivery splits again only the folders whose sessions changed; and then what each row's
    // tier rests on is kept for the rows that stay, so that only new rows are looked up.
    struct FolderSplit {
        std::vector<SessionSummary> sessions;
        // Beside each of `sessions`.
        std::vector<ListTiers::RowTier> tiers;
        std::vector<SessionSummary> current;
        std::vector<SessionSummary> earlier;
        bool isSettled = true;
        // The last walk of the list that met the folder.
        std::uint64_t walk = 0;
    };

    bool foldsEarlier() const;
    // `before`: the folder's last split in this settled generation, if any.
    FolderSplit splitFolder(const ProjectGroup &group, const FolderSplit *before) const;

    Services services_;
    Facets facets_;
    mutable std::unordered_map<ProjectKey, FolderSplit> splits_;
    mutable std::uint64_t splitsGeneration_ = 0;
    mutable std::uint64_t splitsWalk_ = 0;
    std::set<ProjectKey> earlierOpenedByNavigation_;
    bool earlierProjectsOpenedByNavigation_ = false;
};

} // namespace corvane::ui
