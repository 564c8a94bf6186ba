/*
 * Paints two widgets of the theme settings: a card of sample terminal lines in a theme's colours,
 * and a swatch that opens a colour dialog. Their setters store the value and ask for a repaint. A
 * picked colour goes out through onPick and is not stored by the click handler, so the swatch
 * changes when setColor is called with it.
 */
#include "CorvaneUI/Views/Settings/ThemePreview.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Kit/ThemeColors.h"
#include "CorvaneUI/Settings/ThemeSettingsPresentation.h"

#include <QColorDialog>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace corvane::ui {

namespace {

QFont previewFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The card's 12 points are the interface's units, which are pixels here.
    font.setPixelSize(12);
    return font;
}

constexpr int inset = 12;
constexpr int rowGap = 2;

} // namespace

ThemePreview::ThemePreview(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ThemePreview::setTheme(const TerminalTheme &theme) {
    theme_ = theme;
    update();
}

QSize ThemePreview::sizeHint() const {
    const QFontMetrics metrics(previewFont());
    const int rows = 5;
    // Must agree with the steps in paintEvent, including the 4 extra before the prompt line. With
    // a line height of 15 this is 24 + 75 + 8 + 4 = 111; the fifth row then runs from 84 to 99,
    // which leaves the inset of 12 below it.
    return {420, 2 * inset + rows * metrics.height() + (rows - 1) * rowGap + 4};
}

void ThemePreview::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(card, colorOf(theme_.background));
    painter.setPen(QPen(Colors::separator(palette()), 1));
    painter.drawPath(card);
    // Text too long for the card is cut at its rounded edge.
    painter.setClipPath(card);
    painter.setFont(previewFont());
    const QFontMetrics metrics(painter.font());
    const auto rows = ThemeSettingsPresentation::previewRows(theme_);
    int y = inset;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // The prompt line stands a little apart from the sample output.
        if (row == 4)
            y += 4;
        int x = inset;
        for (const auto &piece : rows[row]) {
            const QString text = toQString(piece.text);
            painter.setPen(colorOf(piece.color));
            // drawText takes the baseline, so the ascent is added to the row's top.
            painter.drawText(x, y + metrics.ascent(), text);
            x += metrics.horizontalAdvance(text);
        }
        // The cursor block follows the last piece and is centred on the row: in one 19 high it
        // starts 2 below the top.
        if (row == 4)
            painter.fillRect(QRectF(x, y + (metrics.height() - 15) / 2.0, 7, 15),
                             colorOf(ThemeSettingsPresentation::cursorBlock(theme_)));
        y += metrics.height() + rowGap;
    }
}

ColorWell::ColorWell(QWidget *parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ColorWell::setColor(const ThemeColor &color) {
    color_ = color;
    update();
}

void ColorWell::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(
        isEnabled() ? Colors::separator(palette()).darker(150) : Colors::separator(palette()), 1));
    painter.setBrush(palette().color(QPalette::Button));
    painter.drawRoundedRect(frame, 4, 4);
    QColor inside = colorOf(color_);
    // A disabled well lets the button colour show through.
    if (!isEnabled())
        inside.setAlphaF(0.6f);
    painter.setBrush(inside);
    painter.drawRoundedRect(frame.adjusted(3, 3, -3, -3), 2, 2);
}

void ColorWell::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    auto *dialog = new QColorDialog(colorOf(color_), this);
    dialog->setOption(QColorDialog::DontUseNativeDialog, true);
    // The pick is passed on as red, green and blue, with no place for transparency.
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ColorWell> self(this);
    // Every colour the dialog reports is an edit, as the colour is dragged.
    connect(dialog, &QColorDialog::currentColorChanged, this, [self](const QColor &picked) {
        if (!self || !self->onPick || !picked.isValid())
            return;
        // The dialog may report a colour in another model such as HSV. After the conversion each
        // part lies between 0 and 1, so 51 of 255 becomes 0.2.
        const QColor srgb = picked.toRgb();
        self->onPick(
            ThemeSettingsPresentation::themeColor(srgb.redF(), srgb.greenF(), srgb.blueF()));
    });
    // Returns at once while the dialog stays open, which is why it lives on the heap and deletes
    // itself on closing.
    dialog->open();
}

} // namespace corvane::ui
