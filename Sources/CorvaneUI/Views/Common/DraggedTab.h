#pragma once

#include "model/SessionKey.h"

#include <QByteArray>

#include <optional>
#include <string>

class QDrag;
class QFont;
class QMimeData;
class QPixmap;
class QString;
class QWidget;

namespace corvane::ui {

// What travels when a session is dragged (a tab, a session row): the raw session key only, so
// that the place it lands on looks the session up itself. Every view that drags or takes a
// session uses this one payload.
struct DraggedTab {
    // Also what the project rows take (Views/Projects/ProjectDrop).
    static constexpr const char *mimeType = "application/x-corvane-session-tab";

    // Kept as written: a bad key is refused by the receiver, not here.
    std::string key;

    QByteArray encode() const;
    // None unless the data is a JSON object with a string member "key".
    static std::optional<DraggedTab> decode(const QByteArray &data);

    // The drag's data for a session.
    static QMimeData *mimeData(const SessionKey &key);
    // The payload a drop carries, if it carries one.
    static std::optional<DraggedTab> from(const QMimeData *data);
    // The session key a reordering receiver acts on: none refuses the drop.
    static std::optional<SessionKey> droppedKey(const QMimeData *data);

    // Drags a session from a view: its payload, shown as the name alone in the view's title
    // font, without a ground. Returns once the drag has ended.
    static void drag(QWidget &source, const SessionKey &key, const QString &name,
                     const QFont &font);
    // The name alone on one line in the font, with a little room around it and no ground: what
    // any dragged tab shows under the pointer.
    static QPixmap namePreview(const QWidget &source, const QString &name, const QFont &font);
    // The same drag, made but not started; the source owns it.
    static QDrag *make(QWidget &source, const SessionKey &key, const QString &name,
                       const QFont &font);
};

} // namespace corvane::ui
