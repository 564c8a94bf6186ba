/*
 * Escapes tooltip text only when Qt would otherwise render it as markup.
 */
#include "CorvaneUI/Kit/QtText.h"

#include <QTextDocument>

namespace corvane::ui {

QString plainToolTip(const QString &text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

} // namespace corvane::ui
