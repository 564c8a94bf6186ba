#pragma once

#include "CorvaneUI/Presentation/SessionPresentation.h"

#include "model/ReportedActivity.h"
#include "model/TerminalTheme.h"
#include "model/ThemeColor.h"

#include <QPixmap>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <string>

class QPainter;
class QPalette;

namespace corvane::ui {

// The state dot of an open session: what a live session is doing, dimmed when it is not live.
struct LiveDot {
    struct Inputs {
        bool isRunning = false;
        std::optional<ReportedActivity> activity{};
        bool hasUnreadTurn = false;
        // Whether it runs cannot be told; may hold together with `isRunning`.
        bool isUnknown = false;
        bool differentiateWithoutColor = false;
    };

    IndicatorColor color = IndicatorColor::secondary;
    bool isRing = false;
    // Drawn as this symbol instead of a dot (without colour cues).
    std::optional<std::string> symbol;
    double opacity = 1;

    static constexpr double diameter = 6;
    static constexpr double frameWidth = 8;

    static LiveDot make(const Inputs &inputs);
    void paint(QPainter &painter, const QRectF &frame, const QPalette &palette) const;
    bool operator==(const LiveDot &) const = default;
};

// The background of the item shown in front, tinted with its terminal theme's accent, with a
// mark along one edge that stays visible on the window's ground.
struct InFrontHighlight {
    enum class Edge { leading, bottom };

    ThemeColor fill;
    double fillOpacity = 0.3;
    ThemeColor mark;
    Edge edge = Edge::leading;
    double cornerRadius = 6;

    static InFrontHighlight make(const TerminalTheme &theme, Edge edge, double cornerRadius,
                                 bool isDark);
    // Where the mark goes inside the highlighted item.
    QRectF markRect(const QRectF &item) const;
    void paint(QPainter &painter, const QRectF &item) const;
    bool operator==(const InFrontHighlight &) const = default;
};

// The state dot in its 8 pt frame.
class LiveDotView : public QWidget {
public:
    explicit LiveDotView(QWidget *parent = nullptr);
    void show(const LiveDot &dot);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LiveDot dot_;
};

// The help of the small window mark on an item shown in another window.
inline constexpr const char *shownElsewhereHelp =
    "In another window. Click to bring it to the front.";

} // namespace corvane::ui
