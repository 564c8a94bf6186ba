#pragma once

#include "CorvaneUI/Machines/MachineBadge.h"
#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/Views/Common/OpenSessionMarks.h"
#include "CorvaneUI/WindowModel/OverviewCardSize.h"

#include "model/ProviderID.h"
#include "model/TerminalTheme.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace corvane::ui {

// One card of the overview as drawn: header, the conversation in the colours of the session's
// terminal, and the footer with the state word and the time of the last exchange.
struct OverviewCardPresentation {
    std::string key;
    std::string folder = "No folder";
    std::string title;
    ProviderID provider = ProviderID::claudeCode;
    // The header's state dot, by the rule every open-session row follows.
    LiveDot dot;
    // The attention symbol of the header, with its colour; the outline then takes the colour.
    std::optional<std::string> attentionSymbol;
    IndicatorColor attentionColor = IndicatorColor::orange;
    // The badge of the session's computer; none for a session on this computer.
    std::optional<MachineBadge> machine;
    bool isElsewhere = false;
    bool isPinned = false;
    bool isReturn = false;
    // The session's terminal theme, which tints the header of the card the window returns to.
    TerminalTheme theme = TerminalTheme::corvaneLight();
    std::optional<std::string> prompt;
    // Already cut to the size's share of the reply's end.
    std::optional<std::string> reply;
    std::optional<std::string> placeholder;
    std::string stateWord;
    IndicatorColor stateColor = IndicatorColor::secondary;
    std::optional<std::string> saidAt;
    QColor background = QColor(0x1e, 0x1e, 0x1e);
    QColor foreground = QColor(0xd4, 0xd4, 0xd4);
    std::string accessibilityLabel;

    bool operator==(const OverviewCardPresentation &) const = default;

    std::string help() const { return isElsewhere ? shownElsewhereHelp : ""; }
};

// A card of the overview grid: one button over the whole rounded panel.
class OverviewCardView : public QWidget {
public:
    explicit OverviewCardView(QWidget *parent = nullptr);

    // Repaints only when what it shows changed.
    void present(const OverviewCardPresentation &card, OverviewCardSize size, bool isSelected);
    const OverviewCardPresentation &card() const { return card_; }

    std::function<void()> onOpen;

    // Where the footer shows when the excerpt was said; empty without a time.
    QRect saidAtRect() const;
    // Where the header shows the computer's icon; empty for a session on this computer.
    QRect machineRect() const;
    // What lies behind the header of the session the window returns to, none on another card,
    // and where: 7 points beyond the header's content on either side.
    std::optional<InFrontHighlight> headerHighlight() const;
    QRectF headerHighlightRect() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // The header's marks at its trailing end, right to left, and where its texts must stop.
    struct HeaderMarks {
        QRect pin;
        QRect elsewhere;
        QRect machine;
        QRect attention;
        int textRight = 0;
    };
    QRect headerRect() const;
    HeaderMarks headerMarks() const;
    void paintConversation(QPainter &painter, const QRect &box) const;
    QFont captionFont() const;
    QFont folderFont() const;
    QFont titleFont() const;
    QRect footerRect() const;

    OverviewCardPresentation card_;
    OverviewCardSize size_ = OverviewCardSize::medium;
    bool selected_ = false;
    bool hovering_ = false;
    bool pressed_ = false;
};

} // namespace corvane::ui
