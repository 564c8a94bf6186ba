/*
 * Paints a usage card straight onto one widget. render() takes a fresh presentation from the watch
 * and the clock into card_, starts any bar glides, fixes the height and asks for a repaint. No
 * geometry is stored: painting, clicks, tooltips and the height each work it out again from card_,
 * the font and the width. They agree only while layOut(), limitRows() and paintAgents() step down
 * the card by the same distances. fills_ outlasts each presentation, which lets a bar glide from
 * one to the next.
 */
#include "CorvaneUI/Views/Usage/PlanUsageSection.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Usage/PlanUsageWatch.h"

#include "model/WallClock.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <chrono>

namespace corvane::ui {

namespace {

using PlanUsageCard::Tint;

// outerInset stays free on every side of the background, so in a widget 240 wide the card itself
// is 224 wide.
constexpr int outerInset = 8;
constexpr int barHeight = 6;
constexpr int paceHeight = 10;
constexpr int emojiFrame = 18;
constexpr int minimumBar = 40;

// Shrinks by points but never below 6.5: a 13-point base gives 11.5 for caption() and 10.5 for
// caption2(), an 8-point base 6.5 for both. A font sized in pixels reports -1 points and also ends
// at 6.5.
QFont sized(const QFont &base, double smaller, bool bold = false) {
    QFont font = base;
    font.setPointSizeF(std::max(6.5, base.pointSizeF() - smaller));
    font.setBold(bold);
    return font;
}

QFont caption(const QFont &base, bool bold = false) {
    return sized(base, 1.5, bold);
}

QFont caption2(const QFont &base, bool bold = false) {
    return sized(base, 2.5, bold);
}

// Scales the alpha the colour already has: 0.5 toned by 0.6 ends at 0.3.
QColor cardTone(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor tinted(Tint tint, const QColor &normal, const QPalette &palette) {
    switch (tint) {
    case Tint::orange:
        return QColor(255, 149, 0);
    case Tint::red:
        return QColor(255, 59, 48);
    case Tint::tertiary:
        return cardTone(Colors::secondaryText(palette), 0.6);
    case Tint::normal:
        break;
    }
    return normal;
}

int lineHeight(const QFont &font) {
    return QFontMetrics(font).height();
}

void capsule(QPainter &painter, const QRectF &rect, const QColor &color) {
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter.fillPath(path, color);
}

} // namespace

// The section becomes a child of the column, so Qt deletes it with the column and the returned
// pointer does not own it.
PlanUsageSection *PlanUsageSection::attach(std::shared_ptr<PlanUsageWatch> watch,
                                           const WallClock *clock, Sleeper *sleeper,
                                           QWidget *column) {
    auto *layout = column ? qobject_cast<QVBoxLayout *>(column->layout()) : nullptr;
    if (!watch || !clock || !sleeper || !layout)
        return nullptr;
    auto *section = new PlanUsageSection(std::move(watch), *clock, *sleeper, column);
    layout->addWidget(section);
    return section;
}

PlanUsageSection::PlanUsageSection(std::shared_ptr<PlanUsageWatch> watch, const WallClock &clock,
                                   Sleeper &sleeper, QWidget *parent)
    : QWidget(parent), watch_(std::move(watch)), clock_(clock), sleeper_(sleeper) {
    setObjectName(QStringLiteral("planUsage"));
    // The height is fixed because render() and resizeEvent() set it themselves; only the width is
    // left to the column.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMouseTracking(true);
    LiveUpdate::bind(this, [this] { render(); });
}

// card_ is replaced first, because the tick, the fills and the height all follow from it. Without
// a card the widget is hidden, the wait cancelled, the fills dropped and the height 0.
void PlanUsageSection::render() {
    card_ = PlanUsageCard::present(*watch_, clock_.now());
    setVisible(card_.has_value());
    // The timeline runs only while there is something to show, and each drawing starts it
    // again: the next tick comes a whole tick after this drawing, whatever drew it.
    if (card_)
        detach(redrawAfterTick(this, &sleeper_, ticking_.begin()), "the plan-usage card's tick");
    else
        ticking_.cancel();
    followFills();
    // A new height can bring on resizeEvent(), which finds the same height for the same width, so
    // this settles at once.
    setFixedHeight(card_ ? layOut(width()).height : 0);
    if (card_) {
        setAccessibleName(toQString(card_->accessibilityLabel));
        setAccessibleDescription(toQString(card_->accessibilityValue));
    }
    update();
}

// Static and with a guarded pointer, because the widget may be destroyed during the wait and a
// member coroutine would resume on a dangling this.
QCoro::Task<> PlanUsageSection::redrawAfterTick(QPointer<PlanUsageSection> self, Sleeper *sleeper,
                                                Token token) {
    const bool slept = co_await sleeper->sleep(tick, token);
    // The widget may be gone by now, or a later drawing may have begun a wait of its own, which
    // must then be the only one to draw.
    if (!slept || !self || !token.alive())
        co_return;
    self->render();
}

// A bar whose fill changed glides from what it shows to the new fill, easing out over 0.35 s; a
// redraw with the same fill starts nothing, and a bar seen for the first time starts full.
void PlanUsageSection::followFills() {
    // Entries of rows still present move from fills_ to kept, so what is left in fills_ at the end
    // belongs to rows that have gone. If two rows share an id, the first one's entry counts, as
    // emplace does not replace.
    std::map<std::string, Fill> kept;
    if (card_)
        for (const auto &agent : card_->agents)
            for (const auto &row : agent.rows) {
                auto found = fills_.find(row.id);
                if (found == fills_.end()) {
                    kept.emplace(row.id, Fill{row.fill, row.fill, nullptr});
                    continue;
                }
                Fill fill = found->second;
                // From here until fills_ is replaced the row has no entry in it. A value the glide
                // emits meanwhile, as when it starts, finds nothing and is dropped; the copy in
                // fill already holds the start value.
                fills_.erase(found);
                // A bar gliding from 0.2 to 0.6 may show 0.5 when 0.9 arrives: its glide is
                // stopped and runs again from 0.5 to 0.9, so the bar does not jump.
                if (fill.target != row.fill) {
                    if (fill.glide)
                        fill.glide->stop();
                    auto *glide = fill.glide ? fill.glide : new QVariantAnimation(this);
                    glide->setDuration(350);
                    glide->setEasingCurve(QEasingCurve::OutCubic);
                    glide->setStartValue(fill.shown);
                    glide->setEndValue(row.fill);
                    const std::string id = row.id;
                    // A reused glide still has its earlier connection; without this, each change
                    // would add one more handler.
                    glide->disconnect(this);
                    connect(glide, &QVariantAnimation::valueChanged, this,
                            [this, id](const QVariant &value) {
                                // Looked up by id at each step, because followFills() rebuilds the
                                // map and a kept reference to an entry would dangle.
                                if (auto at = fills_.find(id); at != fills_.end()) {
                                    at->second.shown = value.toDouble();
                                    update();
                                }
                            });
                    fill.target = row.fill;
                    fill.glide = glide;
                    glide->start();
                }
                kept.emplace(row.id, fill);
            }
    // The glides are children of the widget and would otherwise pile up until it is destroyed. A
    // bar that never changed holds null, which delete accepts.
    for (auto &[id, gone] : fills_)
        delete gone.glide;
    fills_ = std::move(kept);
}

double PlanUsageSection::shownFill(const std::string &rowID) const {
    const auto found = fills_.find(rowID);
    return found == fills_.end() ? 0 : found->second.shown;
}

// A finished glide stays in its entry for reuse, so a non-null result may already have stopped.
QVariantAnimation *PlanUsageSection::fillGlide(const std::string &rowID) const {
    const auto found = fills_.find(rowID);
    return found == fills_.end() ? nullptr : found->second.glide;
}

QSize PlanUsageSection::sizeHint() const {
    return {240, card_ ? layOut(std::max(width(), 240)).height : 0};
}

// A new width can change how many lines the details take, and so the height. Without a card the 0
// set by render() stays.
void PlanUsageSection::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (card_)
        setFixedHeight(layOut(width()).height);
}

QRect PlanUsageSection::headerRect() const {
    return layOut(width()).header;
}

// Takes the first wording that fits: the one line, then the compact lines. The split lines are
// returned unmeasured and left to placeLimit() to cut.
const std::vector<std::string> &PlanUsageSection::detailFor(const PlanUsageCard::Row &row,
                                                            int width) const {
    const QFontMetrics metrics(caption2(font()));
    auto fits = [&](const std::vector<std::string> &lines) {
        for (const std::string &line : lines)
            if (metrics.horizontalAdvance(toQString(line)) > width)
                return false;
        return true;
    };
    // Gives the one-line case something to refer to. The next call on the same thread overwrites
    // it, so a caller must be done with one row's result before asking for another's.
    static thread_local std::vector<std::string> one(1);
    one[0] = row.detailLine;
    if (fits(one))
        return one;
    if (fits(row.compactLines))
        return row.compactLines;
    return row.splitLines;
}

QFont PlanUsageSection::limitTitleFont() const {
    return caption(font());
}

QFont PlanUsageSection::limitDetailFont() const {
    return caption2(font());
}

// The platform's system font at 13 points is its body's size.
QFont PlanUsageSection::emojiFont() const {
    return font();
}

// A column, 3 apart: the title on one line cut at its end, the gauge (the bar taking the width
// the emoji's 18-point frame leaves it, 6 before the frame), and the detail's lines, 1 apart.
PlanUsageSection::LimitPlaces PlanUsageSection::placeLimit(const PlanUsageCard::Row &row, int left,
                                                           int top, int width) const {
    LimitPlaces places;
    const QFontMetrics title(limitTitleFont());
    places.title = QRect(left, top, width, title.height());
    places.shownTitle = title.elidedText(toQString(row.title), Qt::ElideRight, width);
    // QRect::bottom() is the last pixel row inside the rect, so 1 is added before the gap of 3.
    int y = places.title.bottom() + 1 + 3;
    const int gauge = std::max(paceHeight, lineHeight(emojiFont()));
    places.gauge = QRect(left, y, width, gauge);
    // At a width of 200 the bar gets 200 - 6 - 18 = 176 and the emoji starts 182 in. Below a width
    // of 64 the bar stays at 40 and the emoji runs past the width.
    const int barWidth = std::max(minimumBar, width - 6 - emojiFrame);
    places.bar = QRectF(left, y + (gauge - barHeight) / 2.0, barWidth, barHeight);
    places.emoji = QRect(left + barWidth + 6, y, emojiFrame, gauge);
    y += gauge + 3;
    const QFontMetrics detail(limitDetailFont());
    for (const std::string &line : detailFor(row, width)) {
        places.detail.push_back(QRect(left, y, width, detail.height()));
        places.shownDetail.push_back(detail.elidedText(toQString(line), Qt::ElideRight, width));
        y += detail.height() + 1;
    }
    // Takes back the gap after the last line. Unlike QRect::bottom(), this is the first free pixel
    // row, so callers carry on from it directly.
    places.bottom = y - 1;
    return places;
}

// Steps down as layOut() does: 2 under the header, 14 between agents, 7 above each row. A change
// here needs the same change there and in paintAgents(), or the drawn rows part from their
// tooltips and the card's height.
std::vector<PlanUsageSection::LimitPlaces> PlanUsageSection::limitRows() const {
    std::vector<LimitPlaces> rows;
    if (!card_ || !card_->expanded)
        return rows;
    const Layout layout = layOut(width());
    const int left = layout.background.left() + 10;
    const int bodyWidth = std::max(0, layout.background.width() - 20);
    int y = layout.header.bottom() + 1 + 2;
    for (std::size_t a = 0; a < card_->agents.size(); ++a) {
        if (a > 0)
            y += 14;
        y += std::max(12, lineHeight(caption(font(), true)));
        for (const auto &row : card_->agents[a].rows) {
            rows.push_back(placeLimit(row, left, y + 7, bodyWidth));
            y = rows.back().bottom;
        }
    }
    return rows;
}

// Must add up the same steps that paintHeader() draws, since the summary starts this far from the
// right edge. With two agents of two limits each, values 30 wide and a dot 3 wide, one agent takes
// 13 + 30 + 9 + 30 = 82 with its mark; together they take 82 + 8 + 82 = 172, or 146 without marks.
int PlanUsageSection::summaryWidth(bool marks) const {
    if (!card_)
        return 0;
    const QFontMetrics metrics(caption2(font()));
    int width = 0;
    for (std::size_t a = 0; a < card_->summary.size(); ++a) {
        const auto &agent = card_->summary[a];
        if (a > 0)
            width += 8;
        if (marks)
            width += 10 + 3;
        for (std::size_t l = 0; l < agent.limits.size(); ++l) {
            if (l > 0)
                width += metrics.horizontalAdvance(QStringLiteral("·")) + 6;
            width += metrics.horizontalAdvance(toQString(agent.limits[l].value));
        }
    }
    return width;
}

PlanUsageSection::Layout PlanUsageSection::layOut(int width) const {
    Layout layout;
    if (!card_)
        return layout;
    const int left = outerInset;
    const int inner = std::max(0, width - 2 * outerInset);
    const int headerHeight = std::max(10, lineHeight(caption2(font(), true))) + 12;
    layout.header = QRect(left, outerInset, inner, headerHeight);
    layout.helps.push_back({layout.header, card_->help});
    int y = outerInset + headerHeight;
    if (!card_->expanded) {
        // The fixed parts come to 36. In a widget 240 wide with a title 30 wide, 224 - 36 - 30 =
        // 158 is left, so a summary of 172 is drawn without its marks.
        const int room = inner - 6 - 10 - 10 - 4 -
                         QFontMetrics(caption2(font(), true)).horizontalAdvance("Usage") - 6;
        layout.summaryWithMarks = summaryWidth(true) <= room;
    } else {
        y += 2;
        const int bodyWidth = std::max(0, inner - 20);
        for (std::size_t a = 0; a < card_->agents.size(); ++a) {
            const auto &agent = card_->agents[a];
            if (a > 0)
                y += 14;
            const int agentHeader = std::max(12, lineHeight(caption(font(), true)));
            layout.helps.push_back({QRect(left + 10, y, bodyWidth, agentHeader), agent.help});
            y += agentHeader;
            for (const auto &row : agent.rows) {
                y += 7;
                // The row is placed in full just to learn its height, which depends on the wording
                // that fits this width.
                const int height = placeLimit(row, left + 10, y, bodyWidth).bottom - y;
                layout.helps.push_back({QRect(left + 10, y, bodyWidth, height), row.help});
                y += height;
            }
        }
        y += 9;
    }
    layout.background = QRect(left, outerInset, inner, y - outerInset);
    layout.height = y + outerInset;
    return layout;
}

void PlanUsageSection::paintEvent(QPaintEvent *) {
    if (!card_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Layout layout = layOut(width());
    const QColor primary = palette().color(QPalette::Text);
    QPainterPath back;
    // Drawn in by half the 0.5 pen, so the outline stays within the background.
    back.addRoundedRect(QRectF(layout.background).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
    painter.fillPath(back, cardTone(primary, 0.045));
    painter.setPen(QPen(cardTone(primary, 0.07), 0.5));
    painter.drawPath(back);
    paintHeader(painter, layout);
    if (card_->expanded)
        paintAgents(painter, layout);
}

void PlanUsageSection::paintHeader(QPainter &painter, const Layout &layout) const {
    const QColor secondary = Colors::secondaryText(palette());
    const QRect line = layout.header.adjusted(6, 6, -10, -6);
    // The chevron points down while the card is unfolded.
    painter.save();
    // The chevron is drawn pointing right around the origin, so the quarter turn pivots on its own
    // centre.
    const QPointF centre(line.left() + 5, line.center().y() + 0.5);
    painter.translate(centre);
    if (card_->expanded)
        painter.rotate(90);
    QPainterPath chevron;
    chevron.moveTo(-1.5, -3.5);
    chevron.lineTo(2, 0);
    chevron.lineTo(-1.5, 3.5);
    painter.setPen(QPen(secondary, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
    painter.restore();

    const QFont title = caption2(font(), true);
    painter.setFont(title);
    painter.setPen(secondary);
    const int titleLeft = line.left() + 10 + 4;
    painter.drawText(QRect(titleLeft, line.top(), line.width(), line.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, toQString(card_->title));
    if (card_->expanded)
        return;

    const QFont small = caption2(font());
    const QFontMetrics metrics(small);
    painter.setFont(small);
    int x = line.right() - summaryWidth(layout.summaryWithMarks);
    for (std::size_t a = 0; a < card_->summary.size(); ++a) {
        const auto &agent = card_->summary[a];
        if (a > 0)
            x += 8;
        if (layout.summaryWithMarks) {
            Icons::agentMark(agent.provider)
                .paint(&painter, QRect(x, line.center().y() - 5, 10, 10));
            x += 13;
        }
        for (std::size_t l = 0; l < agent.limits.size(); ++l) {
            if (l > 0) {
                painter.setPen(cardTone(secondary, 0.6));
                painter.drawText(QRect(x + 3, line.top(), 10, line.height()),
                                 Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("·"));
                x += metrics.horizontalAdvance(QStringLiteral("·")) + 6;
            }
            const QString value = toQString(agent.limits[l].value);
            painter.setPen(tinted(agent.limits[l].tint, secondary, palette()));
            // The rect has 1 to spare, but x moves on by the text's width alone, in step with
            // summaryWidth().
            painter.drawText(
                QRect(x, line.top(), metrics.horizontalAdvance(value) + 1, line.height()),
                Qt::AlignLeft | Qt::AlignVCenter, value);
            x += metrics.horizontalAdvance(value);
        }
    }
}

void PlanUsageSection::paintAgents(QPainter &painter, const Layout &layout) const {
    const QPalette &colors = palette();
    const QColor primary = colors.color(QPalette::Text);
    const QColor secondary = Colors::secondaryText(colors);
    const QColor accent = colors.color(QPalette::Highlight);
    const int left = layout.background.left() + 10;
    const int bodyWidth = std::max(0, layout.background.width() - 20);
    // The rows stand where the card lays them out; the agents' headers between them.
    const std::vector<LimitPlaces> placed = limitRows();
    // Runs on across the agents, because limitRows() returns one flat list in the order of these
    // nested loops.
    std::size_t next = 0;
    int y = layout.header.bottom() + 1 + 2;
    for (std::size_t a = 0; a < card_->agents.size(); ++a) {
        const auto &agent = card_->agents[a];
        if (a > 0)
            y += 14;
        const QFont name = caption(font(), true);
        const int agentHeader = std::max(12, lineHeight(name));
        Icons::agentMark(agent.provider)
            .paint(&painter, QRect(left, y + (agentHeader - 12) / 2, 12, 12));
        int x = left + 12 + 5;
        painter.setFont(name);
        painter.setPen(primary);
        const QString agentName = toQString(agent.name);
        painter.drawText(QRect(x, y, bodyWidth, agentHeader), Qt::AlignLeft | Qt::AlignVCenter,
                         agentName);
        x += QFontMetrics(name).horizontalAdvance(agentName) + 5;
        const QFont small = caption2(font());
        const QFontMetrics smallMetrics(small);
        if (agent.plan) {
            const QString plan = toQString(*agent.plan);
            const QRectF chip(x, y + (agentHeader - smallMetrics.height() - 1) / 2.0,
                              smallMetrics.horizontalAdvance(plan) + 8, smallMetrics.height() + 1);
            capsule(painter, chip, cardTone(primary, 0.07));
            painter.setFont(small);
            painter.setPen(secondary);
            painter.drawText(chip, Qt::AlignCenter, plan);
            x = static_cast<int>(chip.right()) + 5;
        }
        if (agent.staleness) {
            // What is left between the name or the plan's chip and the right edge, less 4. The
            // short text is drawn without being measured.
            const int room = left + bodyWidth - x - 4;
            QString text = toQString(*agent.staleness);
            if (smallMetrics.horizontalAdvance(text) > room)
                text = toQString(*agent.stalenessShort);
            painter.setFont(small);
            painter.setPen(cardTone(secondary, 0.6));
            painter.drawText(QRect(left, y, bodyWidth, agentHeader),
                             Qt::AlignRight | Qt::AlignVCenter, text);
        }
        y += agentHeader;

        for (const auto &row : agent.rows) {
            const LimitPlaces &places = placed.at(next++);
            painter.setFont(limitTitleFont());
            painter.setPen(primary);
            painter.drawText(places.title, Qt::AlignLeft | Qt::AlignVCenter, places.shownTitle);

            capsule(painter, places.bar, cardTone(primary, 0.1));
            // Takes the gliding value and not row.fill, or the bar would jump to its new fill.
            const double fill =
                PlanUsageCard::fillWidth(shownFill(row.id), places.bar.width(), barHeight);
            if (fill > 0)
                capsule(painter, QRectF(places.bar.topLeft(), QSizeF(fill, barHeight)),
                        tinted(row.tint, accent, colors));
            if (row.pace) {
                // Drawn after the fill so that it stays visible on top. At 10 high on a bar of 6,
                // it stands out by 2 above and below.
                const double tickX = PlanUsageCard::paceX(*row.pace, left, places.bar.width());
                QPainterPath tick;
                tick.addRoundedRect(
                    QRectF(tickX, places.gauge.top() + (places.gauge.height() - paceHeight) / 2.0,
                           1, paceHeight),
                    0.5, 0.5);
                painter.fillPath(tick, cardTone(primary, 0.5));
            }
            painter.setOpacity(row.emojiFaded ? 0.5 : 1.0);
            painter.setFont(emojiFont());
            painter.setPen(primary);
            painter.drawText(places.emoji, Qt::AlignCenter, toQString(row.emoji));
            // Set back here, or a faded emoji would leave the detail's lines faded too.
            painter.setOpacity(1.0);

            painter.setFont(limitDetailFont());
            painter.setPen(secondary);
            for (std::size_t line = 0; line < places.detail.size(); ++line)
                painter.drawText(places.detail[line], Qt::AlignLeft | Qt::AlignVCenter,
                                 places.shownDetail[line]);
            y = places.bottom;
        }
    }
}

// Only the watch is told of the new fold; card_ follows in the next render(). Presses elsewhere go
// to QWidget, which ignores them so that the parent can have them.
void PlanUsageSection::mousePressEvent(QMouseEvent *event) {
    if (card_ && headerRect().contains(event->position().toPoint())) {
        watch_->setExpanded(!card_->expanded);
        return;
    }
    QWidget::mousePressEvent(event);
}

bool PlanUsageSection::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip && card_) {
        auto *help = static_cast<QHelpEvent *>(event);
        const Layout layout = layOut(width());
        // The innermost part under the pointer says what it is.
        for (auto it = layout.helps.rbegin(); it != layout.helps.rend(); ++it)
            if (it->rect.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), toQString(it->help), this);
                return true;
            }
        // The pointer is over no part, as in the 14 between two agents, so a tooltip still showing
        // is taken down.
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace corvane::ui
