#pragma once

#include "CorvaneUI/Machines/MachineBadge.h"
#include "CorvaneUI/Views/Common/TurningWidget.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// One line of the copying report: the progress sentence, and the badge of the computer when the
// machines model has one for it.
struct CopyingLine {
    std::string text;
    std::optional<MachineBadge> badge;
    bool operator==(const CopyingLine &) const = default;
};

// One line per computer whose sessions are being copied here: a turning spinner, the computer's
// icon and the sentence, cut in the middle to the column's width. It draws nothing and its
// spinner stands still (no timer runs) while there is no copy or the view is not shown.
class CopyingLinesView : public TurningWidget {
public:
    explicit CopyingLinesView(QWidget *parent = nullptr);

    void present(std::vector<CopyingLine> lines);
    // The sentences as drawn at the present width.
    QStringList shownTexts() const;
    // Where the line's spinner and icon are drawn; the icon's rectangle is empty without a badge.
    QRect spinnerRect(int line) const;
    QRect iconRect(int line) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hasSomethingToTurn() const override { return !lines_.empty(); }
    void turn() override;

private:
    int lineHeight() const;
    int textLeft(int line) const;

    std::vector<CopyingLine> lines_;
};

} // namespace corvane::ui
