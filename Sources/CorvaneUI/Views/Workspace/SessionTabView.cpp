/*
 * Shows one session as a row of small labels over a rounded background and redraws as little as it
 * can. Each render gathers fresh inputs, has SessionTabPresentation::make turn them into a
 * presentation, and stores that in shown_. The labels are updated at once, while the fill and
 * border are painted later from shown_, so it must be replaced before a repaint is asked for. The
 * context menu and its list of entries are built from the same options, with the tab selection
 * always honoured.
 */
#include "CorvaneUI/Views/Workspace/SessionTabView.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/CloseOrStopButton.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace corvane::ui {

// The state mark in its 8 pt frame: a dot, a ring or a small symbol.
class TabIndicatorView : public QWidget {
public:
    TabIndicatorView() { setFixedSize(8, 12); }

    // Skips the repaint when nothing changed. The shown_ flag lets the first call through even for
    // an empty indicator: indicator_ starts empty too, so the two would compare equal and
    // setVisible(false) would never run.
    void show(const std::optional<TabIndicator> &indicator) {
        if (indicator == indicator_ && shown_)
            return;
        shown_ = true;
        indicator_ = indicator;
        setVisible(indicator.has_value());
        setAccessibleName(indicator ? toQString(indicator->accessibilityLabel) : QString());
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!indicator_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (indicator_->symbol) {
            const QPixmap mark = Icons::named(*indicator_->symbol).pixmap(8, 8);
            // The top offset of 2 centres the 8-high symbol in the 12-high frame: (12 - 8) / 2.
            painter.drawPixmap(QRectF(0, 2, 8, 8), mark, mark.rect());
            return;
        }
        const double d = SessionTabPresentation::dotDiameter;
        StateDot dot{indicator_->color, indicator_->isRing, d};
        // With a 6 pt dot in the 8 by 12 frame the offset works out as (1, 3).
        dot.paint(painter, QPointF((width() - d) / 2, (height() - d) / 2), palette());
    }

private:
    std::optional<TabIndicator> indicator_;
    bool shown_ = false;
};

namespace {

// Scales the label's own font, so captions follow the font in use: 10 pt becomes 9 pt.
QLabel *captionLabel(QWidget *parent) {
    auto *label = new QLabel(parent);
    QFont caption = label->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.9);
    label->setFont(caption);
    return label;
}

// The opacity replaces the ink's alpha rather than multiplying it.
QColor fadedInk(const QPalette &palette, double opacity) {
    QColor ink = palette.color(QPalette::WindowText);
    ink.setAlphaF(opacity);
    return ink;
}

// Works on a copy, because a widget hands out its palette read-only and takes changes through
// setPalette.
void setInk(QLabel *label, const QColor &ink) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
}

} // namespace

// The indicator is created without a parent; adding it to the layout below makes it the tab's
// child, which also settles who deletes it.
SessionTabView::SessionTabView(const Facets &facets, Menu menu, SessionSummary session, int index,
                               QWidget *parent)
    : OpenSessionTab(facets, std::move(session), index, parent), menu_(std::move(menu)),
      indicator_(new TabIndicatorView), agent_(captionLabel(this)), project_(captionLabel(this)),
      slash_(captionLabel(this)), title_(captionLabel(this)), machine_(captionLabel(this)),
      elsewhere_(captionLabel(this)), pin_(captionLabel(this)), hint_(captionLabel(this)),
      close_(new CloseOrStopButton(facets.texts, facets.tabClosing, this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(7, 3, 7, 3);
    layout->setSpacing(5);
    // The list order is the order on screen. Parts that render hides give up their room in the
    // layout, so the hint and the close button can take turns at the end of the row.
    for (QWidget *part :
         std::initializer_list<QWidget *>{indicator_, agent_, project_, slash_, title_, machine_,
                                          elsewhere_, pin_, hint_, close_})
        layout->addWidget(part, 0, Qt::AlignVCenter);
    slash_->setText(QStringLiteral("/"));
    setInk(project_, fadedInk(palette(), 0.6));
    setInk(slash_, fadedInk(palette(), 0.35));
    setInk(hint_, fadedInk(palette(), 0.35));
    pin_->setPixmap(Icons::named("pin.fill").pixmap(8, 8));
    pin_->setAccessibleName(QString());
    elsewhere_->setPixmap(Icons::named("macwindow.on.rectangle").pixmap(10, 10));
    elsewhere_->setToolTip(QStringLiteral("In another window"));
    // Comes last because render uses the parts built and laid out above.
    startRendering();
}

// Builds the inputs anew on each call, so nothing here can go stale. Sessions are matched by key,
// not by comparing whole summaries, so a summary with newer details still counts as the same
// session.
SessionTabInputs SessionTabView::inputs() const {
    SessionTabInputs in(session_, index_);
    const auto &open = facets_.tabs.openSession();
    in.isOpen = open && open->key() == session_.key();
    in.isInTabSelection = facets_.tabs.tabSelection().contains(session_.key());
    in.isHovering = isHovering_;
    in.isDropTarget = isDropTarget_;
    readLiveState(in);
    // Set after readLiveState, so false holds whatever that call did; the indicator then uses a
    // symbol only for a report with attention.
    in.differentiateWithoutColor = false;
    return in;
}

QFont SessionTabView::dragFont() const {
    return title_->font();
}

void SessionTabView::render() {
    const SessionTabInputs in = inputs();
    SessionTabPresentation next = SessionTabPresentation::make(in);
    // A report of the session's run changes its indicator and little more: pixmaps that show
    // as they did are not set again, as each one set lays the tab strip out anew.
    const bool anew = beginDrawing();
    // Keeps the previous presentation for the comparisons below while shown_ already holds the new
    // one, which paintEvent reads.
    const SessionTabPresentation was = std::exchange(shown_, std::move(next));
    indicator_->show(shown_.indicator);
    // The comparison alone is not enough for a fresh tab: shown_ starts with a default provider,
    // and a session of that same provider would look unchanged and miss its mark.
    if (anew || shown_.provider != was.provider)
        agent_->setPixmap(Icons::agentMark(shown_.provider).pixmap(11, 11));
    project_->setVisible(shown_.projectName.has_value());
    slash_->setVisible(shown_.projectName.has_value());
    project_->setText(toQString(shown_.projectName.value_or("")));
    title_->setText(toQString(shown_.title));
    machine_->setVisible(shown_.showsMachine);
    showMachineBadge(*machine_, 9, anew);
    elsewhere_->setVisible(shown_.showsElsewhereMark);
    pin_->setVisible(shown_.showsPin);
    hint_->setVisible(shown_.trailing == SessionTabPresentation::Trailing::shortcutHint);
    hint_->setText(toQString(shown_.shortcutHint));
    close_->setVisible(shown_.trailing == SessionTabPresentation::Trailing::closeOrStop);
    // Updated even while the button is hidden, so it already matches the session and its running
    // state when it appears.
    close_->setSession(session_, in.isRunning);
    setToolTip(toQString(SessionTexts::tabHelp(facets_.texts, session_)));
    setAccessibleName(toQString(shown_.accessibilityLabel));
    // The tab's own drawing is its background and border; its parts draw themselves.
    if (anew || shown_.hasSelectionBackground != was.hasSelectionBackground ||
        shown_.borderWidth != was.borderWidth)
        update();
}

void SessionTabView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge of the fill inside the widget.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(area, 5, 5);
    QColor fill = shown_.hasSelectionBackground ? palette().color(QPalette::Highlight)
                                                : fadedInk(palette(), 0.06);
    // Only the highlight needs its alpha set here; the quiet fill already carries 0.06, which this
    // would overwrite.
    if (shown_.hasSelectionBackground)
        fill.setAlphaF(0.35);
    painter.fillPath(shape, fill);
    if (shown_.borderWidth > 0) {
        // A stroke is centred on its path, so the path moves in by half the width: a border of 2.0
        // is inset by 1 and covers 0 to 2, without being cut off at the widget's edge.
        const double inset = shown_.borderWidth / 2;
        QPainterPath border;
        border.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 5, 5);
        painter.strokePath(border, QPen(Colors::accent(palette()), shown_.borderWidth));
    }
}

// Changes a copy, so the caller's public menuOptions keep their own honoursSelection value.
std::vector<SessionMenuEntry> SessionTabView::menuEntries() const {
    SessionActionsMenu::Options options = menuOptions;
    options.honoursSelection = true;
    return menu_.entries(session_, options);
}

void SessionTabView::contextMenuEvent(QContextMenuEvent *event) {
    SessionActionsMenu::Options options = menuOptions;
    options.honoursSelection = true;
    // popup returns at once, so the menu has to outlive this call; it lives on the heap and
    // deletes itself on closing, or goes with the tab if that is destroyed first.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu_.fill(*menu, session_, options);
    menu->popup(event->globalPos());
    event->accept();
}

} // namespace corvane::ui
