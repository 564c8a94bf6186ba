#include "CorvaneUI/Platform/Trash.h"

#include "model/Log.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <system_error>

#include <unistd.h>

namespace corvane::ui {

namespace fs = std::filesystem;

namespace {

fs::path normal(const fs::path &path) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    return (error ? path : canonical).lexically_normal();
}

std::string failure(const fs::path &item) {
    return "“" + item.filename().string() + "” couldn’t be moved to the Trash.";
}

} // namespace

bool Trash::isTrashLocation(const fs::path &place, const fs::path &dataHome, unsigned uid) {
    const fs::path item = normal(place);
    const fs::path files = item.parent_path();
    if (files.filename() != "files" || item.filename().empty())
        return false;
    const fs::path trash = files.parent_path();
    if (trash == normal(dataHome / "Trash"))
        return true;
    const std::string own = std::to_string(uid);
    if (trash.filename() == ".Trash-" + own)
        return true;
    return trash.filename() == own && trash.parent_path().filename() == ".Trash";
}

std::optional<fs::path> Trash::move(const fs::path &item) {
    // Qt puts the home trash under the data folder and, when that folder is missing, files the
    // item under the current folder instead while reporting success.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataHome.isEmpty())
        QDir().mkpath(dataHome);
    QString whereItWent;
    if (!QFile::moveToTrash(QString::fromStdString(item.string()), &whereItWent))
        throw Failure(failure(item));
    if (whereItWent.isEmpty())
        return std::nullopt;
    const fs::path place = whereItWent.toStdString();
    if (isTrashLocation(place, dataHome.toStdString(), ::getuid()))
        return place;

    std::error_code error;
    fs::rename(place, item, error);
    if (error) {
        Log::files().error("a trashed item landed outside the trash and could not be moved back "
                           "from {}: {}",
                           Log::priv(place.string()), Log::pub(error.message()));
        throw Failure(failure(item) + " It is now at “" + place.string() + "”.");
    }
    // The information file Qt wrote beside the stray folder describes nothing any more.
    const fs::path info =
        place.parent_path().parent_path() / "info" / (place.filename().string() + ".trashinfo");
    fs::remove(info, error);
    Log::files().error("a trashed item landed outside the trash, at {}; moved it back",
                       Log::priv(place.string()));
    throw Failure(failure(item));
}

} // namespace corvane::ui
