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

private:
    QLabel *label_;
};

} // namespace corvane::ui
