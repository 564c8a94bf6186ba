/*
 * Sorts a link or path into one of four actions and carries it out. decide() only inspects the
 * scheme and the file, so its answer can be had without opening anything; open() acts on that
 * answer through the desktop, the editor callback or reveal(). Files that could run are kept away
 * from the desktop's opener, which might start them.
 */
#include "CorvaneUI/Platform/SystemOpener.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QUrl>

#include <fstream>
#include <unistd.h>

namespace corvane::ui {

namespace {

bool startsWithShebang(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    char first[2] = {};
    in.read(first, 2);
    // A file that can't be read, or has fewer than two bytes, gives a short count and is no
    // script.
    return in.gcount() == 2 && first[0] == '#' && first[1] == '!';
}

bool mustOnlyBeRevealed(const std::filesystem::path &file) {
    std::error_code error;
    // Follows symbolic links, so a link to a program is judged by its target. When the status
    // can't be read the answer is false, and decide() hands the path to the editor.
    const auto status = std::filesystem::status(file, error);
    if (error)
        return false;
    if (std::filesystem::is_directory(status))
        return true;
    const auto permissions = status.permissions();
    // One execute bit for anyone is enough: mode 0755 is revealed, while a plain 0644 text file
    // goes on to the editor.
    const bool executable =
        (permissions & (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                        std::filesystem::perms::others_exec)) != std::filesystem::perms::none;
    return executable || file.extension() == ".desktop" || startsWithShebang(file);
}

} // namespace

SystemOpener::Action SystemOpener::decide(const std::string &link) {
    const QUrl url(QString::fromStdString(link));
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https" || scheme == "mailto")
        return url.isValid()
                   ? Action(OpenExternally{url.toString(QUrl::FullyEncoded).toStdString()})
                   : Action(Refuse{});
    std::filesystem::path file;
    if (scheme == "file" && url.isLocalFile())
        file = url.toLocalFile().toStdString();
    else if (scheme.isEmpty() && !link.empty() && link.front() == '/')
        file = link;
    else
        return Refuse{};
    if (mustOnlyBeRevealed(file))
        return Reveal{file};
    return OpenInEditor{file};
}

void SystemOpener::open(const std::string &link) const {
    const Action action = decide(link);
    if (const auto *external = std::get_if<OpenExternally>(&action))
        QDesktopServices::openUrl(QUrl(QString::fromStdString(external->url)));
    else if (const auto *edit = std::get_if<OpenInEditor>(&action)) {
        // Without a callback the file is left alone; a refused link matches no branch and also
        // does nothing.
        if (openInEditor)
            openInEditor(edit->file);
    } else if (const auto *shown = std::get_if<Reveal>(&action))
        reveal(shown->item);
}

bool SystemOpener::reveal(const std::filesystem::path &item) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(QString::fromStdString(item.string())).toString()}
             << QString();
        // Blocks the caller for up to two seconds. An error or a timeout isn't a ReplyMessage, so
        // both fall through to opening the folder.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
    }
    // Opens the parent, never the item itself, so a program isn't started by the fallback.
    return QDesktopServices::openUrl(
        QUrl::fromLocalFile(QString::fromStdString(item.parent_path().string())));
}

CorvaneError SystemOpener::notOpened(const std::filesystem::path &item) {
    return CorvaneError::fileNotOpened(item, "No application was found to open it.");
}

CorvaneError SystemOpener::notRevealed(const std::filesystem::path &item) {
    return CorvaneError::fileNotRevealed(item, "No application was found to show its folder.");
}

} // namespace corvane::ui
