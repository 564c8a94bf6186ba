#pragma once

class QLabel;
class QWidget;

namespace corvane::ui {

// A plain-text label whose font is the default one scaled by `scale` (0.8 for a row's second
// line, say): rows and sections size their lines this way.
QLabel *scaledLabel(QWidget *parent, double scale);

} // namespace corvane::ui
