/*
 * Makes the labels and lines that settings views are put together from. The sized texts share one
 * helper for font scale, ink and wrapping, while headings and plain texts keep the size and colour
 * they start with. Ink is fixed when a label is made, so a later palette change does not recolour
 * it by itself. The widgets become children of the given parent, but the caller still has to put
 * them in a layout.
 */
#include "CorvaneUI/Views/Settings/SettingsForm.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/TextStyle.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

namespace {

// The scale multiplies the point size the label starts with: 0.9 on a 10 point font gives 9. Plain
// text format keeps tags in the text from being read as markup.
QLabel *sizedLabel(QWidget *parent, const std::string &text, double scale, const QColor &ink,
                   bool wrapped = true) {
    auto *label = new QLabel(toQString(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrapped);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    return label;
}

} // namespace

// The ink comes from the parent's palette, so the parent must not be null.
QLabel *SettingsForm::note(QWidget *parent, const std::string &text) {
    return sizedLabel(parent, text, TextStyle::calloutScale,
                      Colors::secondaryText(parent->palette()));
}

QLabel *SettingsForm::callout(QWidget *parent, const std::string &text) {
    return sizedLabel(parent, text, TextStyle::calloutScale,
                      parent->palette().color(QPalette::WindowText));
}

QLabel *SettingsForm::caption(QWidget *parent, const std::string &text) {
    return sizedLabel(parent, text, TextStyle::captionScale,
                      Colors::secondaryText(parent->palette()));
}

// Not wrapped, so a long text asks for more width instead of a second line.
QLabel *SettingsForm::secondary(QWidget *parent, const std::string &text, double scale) {
    return sizedLabel(parent, text, scale, Colors::secondaryText(parent->palette()), false);
}

QLabel *SettingsForm::warning(QWidget *parent, const std::string &text) {
    // Made empty and filled through setWarning, so the triangle is added in one place. Later
    // changes must go that way too, as a bare setText would drop it.
    QLabel *label = sizedLabel(parent, {}, TextStyle::captionScale, orange());
    setWarning(label, text);
    return label;
}

void SettingsForm::setWarning(QLabel *label, const std::string &text) {
    label->setText(QStringLiteral("⚠ ") + toQString(text));
}

QLabel *SettingsForm::heading(QWidget *parent, const std::string &text) {
    auto *label = new QLabel(toQString(text), parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QFrame *SettingsForm::divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QWidget *SettingsForm::divider(QWidget *parent, int space, int spacing) {
    auto *holder = new QWidget(parent);
    auto *column = new QVBoxLayout(holder);
    // The column's own spacing already gives part of the room. With space 12 and spacing 8 the
    // margin is 4, and 4 + 8 makes 12. A spacing above the space gives margin 0, and a negative
    // spacing counts as 0.
    const int margin = std::max(0, space - std::max(0, spacing));
    column->setContentsMargins(0, margin, 0, margin);
    column->setSpacing(0);
    QFrame *line = divider(holder);
    // As tall as the line it draws, so that the room around it is the room given here.
    line->setFixedHeight(2);
    column->addWidget(line);
    return holder;
}

QFrame *SettingsForm::verticalDivider(QWidget *parent, int height) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedWidth(2);
    // Without a fixed height the line stretches with its row.
    if (height > 0)
        line->setFixedHeight(height);
    return line;
}

QColor SettingsForm::orange() {
    return QColor(0xFF, 0x95, 0x00);
}

QLabel *SettingsForm::text(QWidget *parent, const std::string &text) {
    auto *label = new QLabel(toQString(text), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace corvane::ui
