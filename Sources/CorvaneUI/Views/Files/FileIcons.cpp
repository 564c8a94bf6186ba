/*
 * Answers icons from names and node flags, keeping each answer in one map for the life of the
 * process. icon() looks under a key for the kind and asks the theme only on a miss. forNode()
 * starts from that plain icon and, for a symbolic link, wraps it in an engine that adds a badge
 * when painting, kept under a second key. Both forFile() and forNode() get the extension from
 * extensionOf().
 */
#include "CorvaneUI/Views/Files/FileIcons.h"

#include "CorvaneUI/Files/Tree/FileTreeModel.h"

#include <QApplication>
#include <QIconEngine>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <unordered_map>

namespace corvane::ui {

namespace {

std::unordered_map<std::string, QIcon> &cache() {
    static std::unordered_map<std::string, QIcon> icons;
    return icons;
}

// "PNG" and "png" share one entry. Names without an extension share the empty key.
std::string iconKeyOf(const std::string &extension) {
    return QString::fromStdString(extension).toLower().toStdString();
}

// Falls back in steps: the type's own icon, the icon of its general kind, then the style's file
// icon. The type is matched on a made-up name such as "file.txt" by extension alone, so no such
// file has to exist.
QIcon lookedUp(bool isDirectory, const std::string &extension) {
    QStyle *style = QApplication::style();
    if (isDirectory)
        return QIcon::fromTheme("folder", style->standardIcon(QStyle::SP_DirIcon));
    static QMimeDatabase mimes;
    // The extension as first shown, not lower-cased: the database knows both spellings.
    const QMimeType type = mimes.mimeTypeForFile(
        extension.empty() ? QStringLiteral("file") : "file." + QString::fromStdString(extension),
        QMimeDatabase::MatchExtension);
    return QIcon::fromTheme(
        type.iconName(),
        QIcon::fromTheme(type.genericIconName(), style->standardIcon(QStyle::SP_FileIcon)));
}

// The icon with a link badge, drawn at whatever size it is asked for: the theme's link emblem
// over the whole icon, or a small arrow in the lower left quarter without one.
class LinkedIconEngine : public QIconEngine {
public:
    explicit LinkedIconEngine(QIcon base) : base_(std::move(base)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override {
        // The base comes first, as the badge covers part of it. Either badge takes the lower left
        // quarter: for a 16 by 16 icon at the origin, 8 by 8 from (0, 8). The emblem is looked up
        // once, and a null one leads to the drawn arrow.
        base_.paint(painter, rect, Qt::AlignCenter, mode, state);
        static const QIcon emblem = QIcon::fromTheme("emblem-symbolic-link");
        if (!emblem.isNull()) {
            const QRect corner(rect.left(), rect.top() + rect.height() / 2, rect.width() / 2,
                               rect.height() / 2);
            emblem.paint(painter, corner, Qt::AlignCenter, mode, state);
            return;
        }
        drawArrow(*painter, rect);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        // A new QPixmap holds undefined pixels, hence the transparent fill. Going through paint()
        // gives pixmaps the same badge as direct painting.
        QPixmap image(size);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return image;
    }
    QIconEngine *clone() const override { return new LinkedIconEngine(base_); }

private:
    // For a 16 by 16 icon at the origin the box is 8 by 8 from (0, 8), its corners rounded by 1.6
    // and the pen 1 wide. The inner square runs from (2, 10) to (6, 14), so the shaft goes from
    // (2, 14) up to (6, 10).
    static void drawArrow(QPainter &painter, const QRect &rect) {
        const QRectF box(rect.left(), rect.top() + rect.height() / 2.0, rect.width() / 2.0,
                         rect.height() / 2.0);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QApplication::palette().color(QPalette::Text));
        painter.drawRoundedRect(box, box.width() / 5, box.height() / 5);
        QPen pen(QApplication::palette().color(QPalette::Base), std::max(1.0, box.width() / 8));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QRectF inner =
            box.adjusted(box.width() / 4, box.height() / 4, -box.width() / 4, -box.height() / 4);
        painter.drawLine(inner.bottomLeft(), inner.topRight());
        // The brush still has the box's colour, so the filled inside of the head does not show
        // against the box and only its two strokes do.
        QPainterPath head;
        head.moveTo(inner.left() + inner.width() / 2, inner.top());
        head.lineTo(inner.topRight());
        head.lineTo(inner.right(), inner.top() + inner.height() / 2);
        painter.drawPath(head);
        painter.restore();
    }

    QIcon base_;
};

} // namespace

QIcon FileIcons::icon(bool isDirectory, const std::string &extension) {
    // The slash keeps the folder key apart from a file ending in ".folder", since extensionOf()
    // cuts at the last slash and cannot return one.
    std::string key = isDirectory ? "/folder" : iconKeyOf(extension);
    auto found = cache().find(key);
    if (found == cache().end())
        found = cache().emplace(std::move(key), lookedUp(isDirectory, extension)).first;
    return found->second;
}

QIcon FileIcons::forFile(const std::string &name) {
    return icon(false, extensionOf(name));
}

QIcon FileIcons::forNode(const FileNode &node) {
    const std::string extension = extensionOf(node.name());
    // Fetched for links as well, because the badge is drawn over it: a link named "a.TXT" uses the
    // entry "txt" and then adds "link:txt". The QIcon made below takes ownership of the engine.
    const QIcon plain = icon(node.isDirectory(), extension);
    if (!node.entry.isSymbolicLink)
        return plain;
    std::string key = "link:" + (node.isDirectory() ? std::string("/folder") : iconKeyOf(extension));
    auto found = cache().find(key);
    if (found == cache().end())
        found = cache().emplace(std::move(key), QIcon(new LinkedIconEngine(plain))).first;
    return found->second;
}

// "src/archive.tar.gz" gives "gz"; "Makefile", ".gitignore" and "name." give an empty text. The
// folders are cut off first, so the dot in "conf.d/README" does not count.
std::string FileIcons::extensionOf(const std::string &name) {
    const std::size_t slash = name.find_last_of('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::size_t dot = last.find_last_of('.');
    // A leading dot starts a name, not an extension.
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size())
        return {};
    return last.substr(dot + 1);
}

} // namespace corvane::ui
