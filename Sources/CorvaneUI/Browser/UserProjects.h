#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"

#include "model/ProjectKey.h"
#include "model/UserProject.h"
#include "model/UserProjectID.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {
class SessionStore;
}

namespace corvane::ui {

// The user's projects for the whole interface, archived ones included, in the store's order;
// and how many projects the database made from old favourite folders, while the note about
// them has not been dismissed. One per application over the session store, main thread only.
class UserProjects : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
public:
    UserProjects(const core::SessionStore &store, Background &background,
                 QObject *parent = nullptr);

    // The first load: applies the folder rules, reads the projects and the favourites count.
    // Does its work once in the life of the instance; a call while it runs returns at once.
    QCoro::Task<> load();
    // Reads the list again; the previous list stays when the store fails.
    QCoro::Task<> reload();

    const std::vector<UserProject> &all() const { return track(all_, &UserProjects::allChanged); }
    std::vector<UserProject> active() const;
    std::vector<UserProject> archived() const;
    std::optional<UserProject> project(const UserProjectID &id) const;
    std::optional<UserProject> project(std::string_view name) const;
    // The projects a session started in this folder joins.
    std::vector<UserProject> adding(const ProjectKey &folder,
                                    const std::optional<std::string> &commonGitDirectory) const;

    const std::optional<std::int64_t> &fromFavorites() const {
        return track(fromFavorites_, &UserProjects::fromFavoritesChanged);
    }
    // Hides the note for good; deleting the stored count happens in the background.
    void dismissFavoritesNote();

    bool loaded() const { return track(loaded_, &UserProjects::loadedChanged); }

    // The stored favourites count as the note takes it: a decimal number of at least 1.
    static std::optional<std::int64_t> parseFavoritesCount(std::string_view text);

Q_SIGNALS:
    void allChanged();
    void fromFavoritesChanged();
    void loadedChanged();

private:
    QCoro::Task<> readFavoritesCount();
    static QCoro::Task<> forgetFavoritesCount(const core::SessionStore *store,
                                              Background *background);

    const core::SessionStore &store_;
    Background &background_;
    std::vector<UserProject> all_;
    std::optional<std::int64_t> fromFavorites_;
    bool loaded_ = false;
};

} // namespace corvane::ui
