#include "CorvaneUI/Kit/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <optional>
#include <utility>

namespace corvane::ui {

namespace {

using SymbolTheme = std::pair<std::string_view, std::string_view>;

constexpr SymbolTheme symbolThemeNames[] = {
    {"folder", "folder"},
    {"folder.badge.plus", "folder-new"},
    {"doc", "text-x-generic"},
    {"doc.text", "text-x-generic"},
    {"terminal", "utilities-terminal"},
    {"gearshape", "preferences-system"},
    {"magnifyingglass", "edit-find"},
    {"plus", "list-add"},
    {"minus", "list-remove"},
    {"xmark", "window-close"},
    {"trash", "user-trash"},
    {"pin", "pin"},
    {"archivebox", "archive"},
    {"arrow.clockwise", "view-refresh"},
    {"square.and.arrow.up", "document-export"},
    {"doc.on.doc", "edit-copy"},
    {"pencil", "document-edit"},
    {"play.fill", "media-playback-start"},
    {"stop.fill", "media-playback-stop"},
    {"exclamationmark.triangle", "dialog-warning"},
    {"info.circle", "dialog-information"},
    {"network", "network-workgroup"},
    {"desktopcomputer", "computer"},
    {"sidebar.left", "sidebar-show"},
    {"sidebar.leading", "sidebar-show"},
    {"apple.terminal", "utilities-terminal"},
    {"square.grid.2x2", "view-grid"},
    {"chevron.right", "go-next"},
    {"chevron.left", "go-previous"},
    {"chevron.down", "go-down"},
    {"chevron.up", "go-up"},
};

QPixmap canvas() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A generic mark for symbols the theme lacks: a ring, readable on light and dark.
QIcon genericMark() {
    QPixmap pixmap = canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(128, 128, 128), 3));
    painter.drawEllipse(QRectF(6, 6, 20, 20));
    painter.end();
    return QIcon(pixmap);
}

// Our own marks for the symbols the window's toolbar and views show, for desktops whose icon
// theme lacks them (or that have none, as a bare X server).
std::optional<QIcon> drawnMark(std::string_view symbol) {
    QPixmap pixmap = canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(96, 96, 96);
    painter.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (symbol == "sidebar.leading" || symbol == "sidebar.left") {
        painter.drawRoundedRect(QRectF(4, 7, 24, 18), 3, 3);
        painter.fillRect(QRectF(5, 8, 7, 16), ink);
    } else if (symbol == "folder") {
        QPainterPath folder;
        folder.moveTo(4, 9);
        folder.lineTo(12, 9);
        folder.lineTo(14.5, 12);
        folder.lineTo(28, 12);
        folder.lineTo(28, 25);
        folder.lineTo(4, 25);
        folder.closeSubpath();
        painter.drawPath(folder);
    } else if (symbol == "apple.terminal" || symbol == "terminal") {
        painter.drawRoundedRect(QRectF(4, 6, 24, 20), 3, 3);
        painter.drawPolyline(QPolygonF({QPointF(9, 12), QPointF(13, 16), QPointF(9, 20)}));
        painter.drawLine(QPointF(15, 20), QPointF(21, 20));
    } else if (symbol == "square.grid.2x2" || symbol == "square.grid.2x2.fill") {
        const bool filled = symbol.ends_with(".fill");
        for (double x : {5.0, 18.0})
            for (double y : {5.0, 18.0}) {
                const QRectF cell(x, y, 9, 9);
                if (filled) {
                    QPainterPath path;
                    path.addRoundedRect(cell, 2, 2);
                    painter.fillPath(path, ink);
                }
                painter.drawRoundedRect(cell, 2, 2);
            }
    } else if (symbol == "plus") {
        painter.drawLine(QPointF(16, 7), QPointF(16, 25));
        painter.drawLine(QPointF(7, 16), QPointF(25, 16));
    } else if (symbol == "xmark") {
        painter.drawLine(QPointF(9, 9), QPointF(23, 23));
        painter.drawLine(QPointF(23, 9), QPointF(9, 23));
    } else if (symbol == "play.fill") {
        QPainterPath triangle;
        triangle.addPolygon(QPolygonF({QPointF(10, 6), QPointF(26, 16), QPointF(10, 26)}));
        triangle.closeSubpath();
        painter.fillPath(triangle, ink);
    } else if (symbol == "stop.circle") {
        painter.drawEllipse(QRectF(4, 4, 24, 24));
        painter.fillRect(QRectF(12, 12, 8, 8), ink);
    } else if (symbol == "chevron.down") {
        painter.drawPolyline(QPolygonF({QPointF(8, 12), QPointF(16, 20), QPointF(24, 12)}));
    } else if (symbol == "rectangle.split.2x1" || symbol == "rectangle.split.1x2") {
        // Two panes side by side, or one over the other.
        painter.drawRoundedRect(QRectF(4, 6, 24, 20), 3, 3);
        if (symbol == "rectangle.split.2x1")
            painter.drawLine(QPointF(16, 6), QPointF(16, 26));
        else
            painter.drawLine(QPointF(4, 16), QPointF(28, 16));
    } else if (symbol == "magnifyingglass") {
        painter.drawEllipse(QRectF(6, 6, 14, 14));
        painter.drawLine(QPointF(18, 18), QPointF(26, 26));
    } else if (symbol == "exclamationmark.triangle") {
        painter.drawPolygon(QPolygonF({QPointF(16, 4), QPointF(29, 27), QPointF(3, 27)}));
        painter.drawLine(QPointF(16, 12), QPointF(16, 19));
        painter.drawPoint(QPointF(16, 23));
    } else {
        return std::nullopt;
    }
    painter.end();
    return QIcon(pixmap);
}

} // namespace

std::string_view Icons::themeName(std::string_view symbol) {
    for (const auto &[name, theme] : symbolThemeNames)
        if (name == symbol)
            return theme;
    return {};
}

QIcon Icons::named(std::string_view symbol) {
    const std::string_view theme = themeName(symbol);
    if (!theme.empty()) {
        const QIcon icon = QIcon::fromTheme(
            QString::fromLatin1(theme.data(), static_cast<qsizetype>(theme.size())));
        if (!icon.isNull())
            return icon;
    }
    if (auto drawn = drawnMark(symbol))
        return *drawn;
    return genericMark();
}

QIcon Icons::agentMark(ProviderID provider) {
    const bool claude = provider == ProviderID::claudeCode;
    QPixmap pixmap = canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(2, 2, 28, 28), 7, 7);
    painter.fillPath(square, claude ? QColor(0x8A, 0x6D, 0x5B) : QColor(0x4F, 0x6B, 0x8C));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter,
                     claude ? QStringLiteral("C") : QStringLiteral("X"));
    painter.end();
    return QIcon(pixmap);
}

} // namespace corvane::ui
