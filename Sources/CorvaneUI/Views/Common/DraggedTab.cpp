/*
 * Carries a session key through drag and drop as a small JSON object under its own MIME type.
 * Outwards, make() joins the payload and the preview into a drag that drag() runs. Inwards,
 * droppedKey() goes through from() and decode(), and a missing format or malformed data ends as an
 * empty optional.
 */
#include "CorvaneUI/Views/Common/DraggedTab.h"

#include <QDrag>
#include <QFontMetrics>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <nlohmann/json.hpp>

namespace corvane::ui {

QByteArray DraggedTab::encode() const {
    // A key that is not UTF-8 travels with its bad bytes replaced, as the receiver refuses it.
    const std::string text =
        nlohmann::json{{"key", key}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The doubled braces above make an object, and indent -1 keeps it on one line: key abc travels
    // as {"key":"abc"}.
    return QByteArray::fromStdString(text);
}

std::optional<DraggedTab> DraggedTab::decode(const QByteArray &data) {
    // The final false makes a syntax error yield a discarded value instead of throwing;
    // is_object() rejects that along with arrays and scalars. {"key":7} passes there and stops at
    // the string test.
    const auto document = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (!document.is_object())
        return std::nullopt;
    const auto key = document.find("key");
    if (key == document.end() || !key->is_string())
        return std::nullopt;
    return DraggedTab{key->get<std::string>()};
}

QMimeData *DraggedTab::mimeData(const SessionKey &key) {
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(mimeType), DraggedTab{key.rawValue()}.encode());
    return data;
}

std::optional<DraggedTab> DraggedTab::from(const QMimeData *data) {
    if (!data || !data->hasFormat(QString::fromLatin1(mimeType)))
        return std::nullopt;
    return decode(data->data(QString::fromLatin1(mimeType)));
}

std::optional<SessionKey> DraggedTab::droppedKey(const QMimeData *data) {
    const auto payload = from(data);
    return payload ? SessionKey::fromRawValue(payload->key) : std::nullopt;
}

void DraggedTab::drag(QWidget &source, const SessionKey &key, const QString &name,
                      const QFont &font) {
    make(source, key, name, font)->exec(Qt::MoveAction);
}

QDrag *DraggedTab::make(QWidget &source, const SessionKey &key, const QString &name,
                        const QFont &font) {
    auto *drag = new QDrag(&source);
    // The drag takes ownership of the data, which mimeData() returns without a parent.
    drag->setMimeData(mimeData(key));
    drag->setPixmap(namePreview(source, name, font));
    return drag;
}

QPixmap DraggedTab::namePreview(const QWidget &source, const QString &name, const QFont &font) {
    const QFontMetrics metrics(font);
    // Centring splits the extra room: 7 pixels on either side, 3 above and below.
    QPixmap preview(metrics.horizontalAdvance(name) + 14, metrics.height() + 6);
    preview.fill(Qt::transparent);
    QPainter painter(&preview);
    painter.setFont(font);
    painter.setPen(source.palette().color(QPalette::WindowText));
    painter.drawText(preview.rect(), Qt::AlignCenter | Qt::TextSingleLine, name);
    painter.end();
    return preview;
}

} // namespace corvane::ui
