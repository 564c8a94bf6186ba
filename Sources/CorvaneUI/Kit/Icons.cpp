/*
 * Turns symbol names and agent providers into Qt icons and pixmaps. A symbol passes through up to
 * three sources in turn, the desktop theme by way of a constant table, then the built-in drawings,
 * then a plain ring, and tinting starts from whatever that chain produced. Agent marks skip the
 * chain and are painted here directly. The functions keep no state between calls, but they paint
 * on QPixmap, so a QGuiApplication must exist first.
 */
#include "CorvaneUI/Kit/Icons.h"

#include "CorvaneUI/Kit/IconDrawings.h"

#include "model/ThemeColor.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvane::ui {

namespace {

using SymbolTheme = std::pair<std::string_view, std::string_view>;

// Searched from the top, so the first row for a symbol wins and a second row with the same key
// would never be reached. Theme names may repeat: "doc" and "doc.text" both give "text-x-generic".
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
    {"doc.text.magnifyingglass", "edit-find"},
    {"checkmark.circle", "emblem-ok"},
    {"hourglass", "appointment-soon"},
    {"arrow.triangle.2.circlepath", "view-refresh"},
    {"doc.badge.plus", "document-new"},
};

QPixmap canvas() {
    QPixmap pixmap(32, 32);
    // A new QPixmap holds undefined pixels, so it must be cleared before a mark is painted over
    // only part of it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A generic mark for symbols the theme lacks: a ring, readable on light and dark.
QIcon genericMark() {
    QPixmap pixmap = canvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(128, 128, 128), 3));
    // The pen straddles the outline, so the 3-wide ring covers 4.5 to 27.5 and stays inside the
    // 32-pixel canvas.
    painter.drawEllipse(QRectF(6, 6, 20, 20));
    painter.end();
    return QIcon(pixmap);
}

} // namespace

// The returned view points into string literals, so it stays valid for the whole run.
std::string_view Icons::themeName(std::string_view symbol) {
    for (const auto &[name, theme] : symbolThemeNames)
        if (name == symbol)
            return theme;
    return {};
}

QIcon Icons::named(std::string_view symbol) {
    const std::string_view theme = themeName(symbol);
    if (!theme.empty()) {
        // The length is passed along because a string_view promises no terminating zero.
        const QIcon icon = QIcon::fromTheme(
            QString::fromLatin1(theme.data(), static_cast<qsizetype>(theme.size())));
        // A null icon means the theme has no such name, so the search goes on to the drawings.
        if (!icon.isNull())
            return icon;
    }
    if (auto drawn = IconDrawings::draw(symbol))
        return *drawn;
    return genericMark();
}

QPixmap Icons::tinted(std::string_view symbol, int side, const QColor &ink) {
    QPixmap pixmap = named(symbol).pixmap(side, side);
    QPainter painter(&pixmap);
    // SourceIn keeps the alpha already in the pixmap and replaces only its colour, so transparent
    // parts stay clear and soft edges stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), ink);
    return pixmap;
}

QPixmap Icons::faded(const QPixmap &pixmap, double opacity) {
    QPixmap faded(pixmap.size());
    // Set before painting, so that drawing at the origin maps source pixels one to one on
    // high-density screens.
    faded.setDevicePixelRatio(pixmap.devicePixelRatio());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(opacity);
    painter.drawPixmap(0, 0, pixmap);
    return faded;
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

// Only Claude Code's colour depends on `dark`; the contrast is measured against a fixed grey, not
// the widget's real background.
QColor Icons::agentMarkInk(ProviderID provider, const QColor &ink, bool dark) {
    if (provider != ProviderID::claudeCode)
        return ink;
    const ThemeColor base{0xD9, 0x77, 0x57};
    const ThemeColor background =
        dark ? ThemeColor{0x32, 0x32, 0x32} : ThemeColor{0xE8, 0xE8, 0xE8};
    const ThemeColor shown = base.withContrast(3.0, background);
    return QColor(shown.red, shown.green, shown.blue);
}

QPixmap Icons::agentMark(ProviderID provider, int side, const QColor &ink, bool dark, qreal scale) {
    const qreal s = scale > 1 ? scale : 1;
    // Rounded down to whole pixels, and at least 1: side 15 at scale 1.5 gives 22.5, so 22 pixels.
    const int pixels = std::max(1, static_cast<int>(std::floor(side * s)));
    QPixmap pixmap(pixels, pixels);
    pixmap.setDevicePixelRatio(s);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Our own neutral figure: a rounded square holding the agent's initial, cut out.
    const QRectF square(0, 0, pixels / s, pixels / s);
    // From here on, units are points, not pixels: 22 pixels at scale 1.5 make a square 14.67 wide,
    // with a letter size of 9 after truncation.
    QPainterPath shape;
    shape.addRoundedRect(square, square.width() * 0.22, square.width() * 0.22);
    QFont font = painter.font();
    font.setPixelSize(std::max(1, static_cast<int>(pixels * 0.62 / s)));
    font.setBold(true);
    QPainterPath letter;
    letter.addText(0, 0, font,
                   provider == ProviderID::claudeCode ? QStringLiteral("C") : QStringLiteral("X"));
    const QRectF bounds = letter.boundingRect();
    // Centres the letter by its drawn outline, since addText placed it by its baseline at the
    // origin.
    letter.translate(square.center() - bounds.center());
    // The letter is a hole in the shape, so whatever lies behind the mark shows through it and no
    // second colour is needed.
    painter.fillPath(shape.subtracted(letter), agentMarkInk(provider, ink, dark));
    painter.end();
    return pixmap;
}

} // namespace corvane::ui
