#pragma once

#include <QColor>
#include <QWidget>

#include <string>

class QLabel;

namespace corvane::ui {

// The line between two turns of a conversation that come from different sessions of it: its
// words in the caption font between two faint one-point rules that share the rest of the width.
class SegmentDivider final : public QWidget {
public:
    SegmentDivider(const std::string &label, const QColor &ink, QWidget *parent = nullptr);

    QLabel *label() const { return label_; }
    // The rules on either side.
    QWidget *leadingRule() const { return leading_; }
    QWidget *trailingRule() const { return trailing_; }

private:
    QLabel *label_;
    QWidget *leading_;
    QWidget *trailing_;
};

} // namespace corvane::ui
