/*
 * Turns a drag payload, raw bytes or mime data, into session keys; both forms decode to an
 * optional DraggedTab and share keysOf, so a missing payload or an unparsable key gives an empty
 * list.
 */
#include "CorvaneUI/Views/Projects/ProjectDrop.h"

#include "CorvaneUI/Views/Common/DraggedTab.h"

#include <QMimeData>

namespace corvane::ui::ProjectDrop {

namespace {

std::vector<SessionKey> keysOf(const std::optional<DraggedTab> &payload) {
    if (!payload)
        return {};
    if (std::optional<SessionKey> key = SessionKey::fromRawValue(payload->key))
        return {*key};
    return {};
}

} // namespace

std::vector<SessionKey> keys(std::string_view payload) {
    return keysOf(
        DraggedTab::decode(QByteArray(payload.data(), static_cast<qsizetype>(payload.size()))));
}

bool carriesSessions(const QMimeData *data) {
    // Checks the format alone, so keys() can still come back empty; null `data` carries nothing.
    return data && data->hasFormat(QString::fromLatin1(DraggedTab::mimeType));
}

std::vector<SessionKey> keys(const QMimeData *data) {
    return keysOf(DraggedTab::from(data));
}

} // namespace corvane::ui::ProjectDrop
