#include "CorvaneUI/Views/Common/CutLabel.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>

namespace corvane::ui {

CutLabel::CutLabel(int maxLines, QWidget *parent) : QLabel(parent), maxLines_(maxLines) {
    setTextFormat(Qt::PlainText);
    // Its lines are broken here, to the width the layout leaves it; it asks for none of its own.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void CutLabel::setFullText(const QString &text) {
    full_ = text;
    fit();
}

QString CutLabel::cut(const QString &text, const QFont &font, int width, int maxLines) {
    // A text layout breaks lines only at the Unicode line separator.
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetrics metrics(font);
    QTextLayout layout(laidOut, font);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() + 1 == maxLines) {
            // The last line shown holds the rest, cut at its end when it is longer.
            QString rest = laidOut.mid(line.textStart()).trimmed();
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << laidOut.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

void CutLabel::fit() {
    const int width = std::max(40, contentsRect().width());
    const QString shown = cut(full_, font(), width, maxLines_);
    if (shown != text())
        setText(shown);
}

void CutLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    fit();
}

} // namespace corvane::ui
