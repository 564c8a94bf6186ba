#include "CorvaneUI/Views/Projects/ProjectDrop.h"

#include "CorvaneUI/Kit/QtText.h"

#include "model/Json.h"

#include <QMimeData>

namespace corvane::ui::ProjectDrop {

namespace {

void take(const Json &item, std::vector<SessionKey> &into) {
    if (!item.is_object())
        return;
    const auto found = item.find("key");
    if (found == item.end() || !found->is_string())
        return;
    if (std::optional<SessionKey> key = SessionKey::fromRawValue(found->get<std::string>()))
        into.push_back(*key);
}

} // namespace

std::vector<SessionKey> keys(std::string_view payload) {
    std::vector<SessionKey> result;
    const Json parsed = Json::parse(payload, nullptr, false);
    if (parsed.is_array())
        for (const Json &item : parsed)
            take(item, result);
    else
        take(parsed, result);
    return result;
}

bool carriesSessions(const QMimeData *data) {
    return data && data->hasFormat(toQString(sessionTabMimeType));
}

std::vector<SessionKey> keys(const QMimeData *data) {
    if (!carriesSessions(data))
        return {};
    const QByteArray bytes = data->data(toQString(sessionTabMimeType));
    return keys(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace corvane::ui::ProjectDrop
