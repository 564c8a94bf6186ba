/*
 * Draws the sidebar's block of open sessions and keeps it in step with the open list. The
 * section's render() matches rows to sessions by key, reusing, creating or dropping them, then
 * lays them out again with the pinned divider. Each row renders itself separately: it gathers its
 * inputs, has them turned into a presentation, and touches only the parts that differ from the one
 * it showed before. reveal() depends on the map of rows that render() fills, and scrolls to the
 * front session when that session changes. Painting uses only what the last rendering stored.
 */
#include "CorvaneUI/Views/Sidebar/OpenSessionsSection.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/CloseOrStopButton.h"
#include "CorvaneUI/Views/Common/MachineIcon.h"
#include "CorvaneUI/Views/Common/ScaledLabel.h"
#include "CorvaneUI/Views/Common/ScrollGlide.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"
#include "CorvaneUI/Views/Sidebar/OpenSessionMenu.h"
#include "CorvaneUI/WindowModel/TabNavigation.h"
#include "CorvaneUI/WindowModel/TabSelection.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// Fades the label through a palette of its own. The alpha is replaced, not multiplied, so calling
// this twice with 0.6 still gives 0.6.
void setInk(QLabel *label, double opacity) {
    QPalette palette = label->palette();
    QColor ink = palette.color(QPalette::WindowText);
    ink.setAlphaF(opacity);
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
}

QFrame *line(QWidget *parent) {
    auto *divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    return divider;
}

// Rows shown whole while they fit and scrolled when they do not: as tall as its rows want (it
// grows no taller), and at least as tall as three of them. The rows' wanted height is read again
// whenever their layout changes, and by the section whenever the rows change: its layout keeps
// the height it last read, and the rows' layout tells of a change only while they show, so that
// a section filled out of sight would come into view at its empty height.
class FittingRowsArea : public QScrollArea {
public:
    static constexpr int shortestRows = 3 * 36;

    explicit FittingRowsArea(QWidget *parent) : QScrollArea(parent) {
        // Maximum makes the size hint the upper limit on height, while the layout may still shrink
        // the area down to its minimum hint, where scrolling takes over.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    }

    // A scroll area's own height hint is capped, so the full height of the rows is given in its
    // place.
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), rowsHeight()}; }
    QSize minimumSizeHint() const override {
        // Rows that want 70 in all give a minimum of 70, so a short list is never padded; rows
        // that want 400 give 108.
        return {QScrollArea::minimumSizeHint().width(), std::min(rowsHeight(), shortestRows)};
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // QScrollArea filters the events of the widget it holds, which is how the rows' layout
        // requests arrive here. The base class must still get the event, as it resizes the widget
        // on the same request.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    int rowsHeight() const {
        const int frame = 2 * frameWidth();
        // Before a widget is set, only the frame counts.
        return widget() ? widget()->sizeHint().height() + frame : frame;
    }
};

} // namespace

OpenSessionRow::OpenSessionRow(const Facets &facets, const TabNavigation &navigation, Menu menu,
                               SessionSummary session, int index,
                               SessionActionsMenu::Options menuOptions, QWidget *parent)
    : OpenSessionTab(facets, std::move(session), index, parent), navigation_(navigation),
      menu_(std::move(menu)), menuOptions_(std::move(menuOptions)), dot_(new LiveDotView(this)),
      agent_(new QLabel(this)), folder_(scaledLabel(this, 0.8)), title_(scaledLabel(this, 0.95)),
      attention_(scaledLabel(this, 0.85)), machine_(new QLabel(this)), elsewhere_(new QLabel(this)),
      pin_(new QLabel(this)), hint_(scaledLabel(this, 0.8)),
      close_(new CloseOrStopButton(facets.texts, facets.tabClosing, this)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(7, 4, 7, 4);
    row->setSpacing(7);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(folder_);
    names->addWidget(title_);
    title_->setMinimumWidth(20);
    // The width the text would like is ignored, so a long title or folder cannot widen the row or
    // push the marks out. The names take what the fixed parts leave, through their stretch of 1,
    // and the title keeps at least 20.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    folder_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    row->addWidget(agent_, 0, Qt::AlignVCenter);
    row->addLayout(names, 1);
    // The order here is the order on screen from left to right in a left-to-right layout. A hidden
    // mark takes no room, so the names widen when marks go.
    for (QWidget *mark :
         std::initializer_list<QWidget *>{attention_, machine_, elsewhere_, pin_, hint_, close_})
        row->addWidget(mark, 0, Qt::AlignVCenter);
    setInk(folder_, 0.6);
    setInk(hint_, 0.35);
    // The pin's grey is fixed and does not follow the palette, so it is set once here and render()
    // only shows or hides it.
    pin_->setPixmap(Icons::tinted("pin.fill", 9, QColor(128, 128, 128)));
    pin_->setToolTip(QString::fromUtf8(OpenSessionRowPresentation::pinHelp));
    elsewhere_->setPixmap(Icons::named("macwindow").pixmap(10, 10));
    elsewhere_->setToolTip(QString::fromUtf8(shownElsewhereHelp));
    // Must stay last: render() uses the labels and the button made and laid out above.
    startRendering();
}

// Gathers the inputs afresh for each rendering: pointer and drop state from the base class, the
// run from the runner, and selection and front state from the window.
OpenSessionRowInputs OpenSessionRow::inputs() const {
    OpenSessionRowInputs in(session_, index_);
    in.isHovering = isHovering_;
    in.isDropTarget = isDropTarget_;
    readLiveState(in);
    in.isSelected = facets_.tabs.tabSelection().contains(session_.key());
    in.isInFront = navigation_.isInFront(session_);
    return in;
}

TerminalTheme OpenSessionRow::theme() const {
    return SessionTexts::theme(facets_.texts.runs, session_);
}

// The title is cut to the width the row gives it, which is known only once the row is laid out.
void OpenSessionRow::elideTitle() {
    // The cut starts from the full title in shown_, not from the label's text, which may already
    // be shortened; otherwise a row made wider could not get its letters back. Cutting in the
    // middle keeps both ends readable, and the floor of 20 covers a label not yet laid out.
    const QFontMetrics metrics(title_->font());
    title_->setText(metrics.elidedText(toQString(shown_.title), Qt::ElideMiddle,
                                       std::max(20, title_->width())));
}

void OpenSessionRow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    elideTitle();
}

QFont OpenSessionRow::dragFont() const {
    return title_->font();
}

void OpenSessionRow::render() {
    const OpenSessionRowInputs in = inputs();
    OpenSessionRowPresentation next = OpenSessionRowPresentation::make(in);
    // A report of the session's run changes its dot and little more: what shows as it did is
    // not set again, as a pixmap set or a title cut anew lays the row out and draws it again.
    const bool anew = beginDrawing();
    // The new presentation is stored before any part is set, because elideTitle() and
    // theme-dependent drawing read the row's current state; `was` keeps the previous one for the
    // comparisons below.
    const OpenSessionRowPresentation was = std::exchange(shown_, std::move(next));
    dot_->show(shown_.dot);
    if (anew || shown_.provider != was.provider)
        agent_->setPixmap(Icons::agentMark(shown_.provider).pixmap(12, 12));
    folder_->setText(toQString(shown_.folder));
    if (anew || shown_.title != was.title)
        elideTitle();
    attention_->setVisible(shown_.attention.has_value());
    // A mark that goes away is only hidden and keeps its old pixmap. When one comes back, the
    // earlier presentation had none, so the two differ and the pixmap is set again.
    if (shown_.attention && (anew || shown_.attention != was.attention)) {
        attention_->setPixmap(Icons::tinted(shown_.attention->symbol, 11,
                                            resolve(shown_.attention->color, palette())));
        attention_->setToolTip(toQString(shown_.attention->help));
    }
    machine_->setVisible(shown_.showsMachine);
    showMachineBadge(*machine_, 10, anew);
    elsewhere_->setVisible(shown_.showsElsewhere);
    pin_->setVisible(shown_.showsPin);
    hint_->setVisible(shown_.trailing == OpenSessionRowPresentation::Trailing::shortcutHint);
    hint_->setText(toQString(shown_.shortcutHint));
    close_->setVisible(shown_.trailing == OpenSessionRowPresentation::Trailing::closeOrStop);
    close_->setSession(session_, in.isRunning);
    // Stays empty unless the row is in front, which lets paintEvent() fall back to the selection
    // fill.
    std::optional<InFrontHighlight> highlight;
    if (shown_.background == OpenSessionRowPresentation::Background::inFront)
        highlight = InFrontHighlight::make(theme(), InFrontHighlight::Edge::leading, 6,
                                           Colors::isDark(palette()));
    setToolTip(toQString(SessionTexts::openRowHelp(facets_.texts, session_)));
    setAccessibleName(toQString(shown_.accessibilityLabel));
    // The row's own drawing is its background and outline; its parts draw themselves.
    if (anew || highlight != highlight_ || shown_.background != was.background ||
        shown_.outlineWidth != was.outlineWidth)
        update();
    // Stored after the comparison above, which needs the old value. update() only schedules a
    // paint, so the paint that follows already finds the new highlight.
    highlight_ = std::move(highlight);
}

void OpenSessionRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect());
    // The front highlight replaces the selection fill instead of lying under it; the outline is
    // drawn after either, so it stays on top.
    if (highlight_) {
        highlight_->paint(painter, area);
    } else if (shown_.background == OpenSessionRowPresentation::Background::selection) {
        QColor fill = Colors::accent(palette());
        fill.setAlphaF(0.14);
        QPainterPath shape;
        shape.addRoundedRect(area, 6, 6);
        painter.fillPath(shape, fill);
    }
    if (shown_.outlineWidth > 0) {
        // A pen is centred on its path, so the path is moved in by half the width. An outline of
        // 2.0 is inset by 1 and touches the row's edge without being clipped.
        const double inset = shown_.outlineWidth / 2;
        QPainterPath border;
        border.addRoundedRect(area.adjusted(inset, inset, -inset, -inset), 6, 6);
        painter.strokePath(border, QPen(Colors::accent(palette()), shown_.outlineWidth));
    }
}

void OpenSessionRow::contextMenuEvent(QContextMenuEvent *event) {
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu has to outlive this call. It deletes itself on closing,
    // and as a child of the row it also goes if the row is deleted first.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu_.fill(*menu, session_, menuOptions_);
    menu->popup(event->globalPos());
}

OpenSessionsSection::OpenSessionsSection(const OpenSessionTab::Facets &facets,
                                         const TabNavigation &navigation,
                                         const OpenSessions *openSessions,
                                         OpenSessionTab::Menu menu,
                                         SessionActionsMenu::Options menuOptions, QWidget *parent)
    : QWidget(parent), facets_(facets), navigation_(navigation), openSessions_(openSessions),
      menu_(std::move(menu)), menuOptions_(std::move(menuOptions)), header_(scaledLabel(this, 0.8)),
      scroll_(new FittingRowsArea(this)), content_(new QWidget), lines_(new QVBoxLayout(content_)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_->setText(QString::fromUtf8(OpenSessionsPresentation::header));
    QFont bold = header_->font();
    bold.setWeight(QFont::DemiBold);
    header_->setFont(bold);
    header_->setContentsMargins(12, 8, 12, 4);
    setInk(header_, 0.6);
    column->addWidget(header_);
    lines_->setContentsMargins(6, 0, 6, 6);
    lines_->setSpacing(1);
    lines_->addStretch(1);
    // content_ was made without a parent, and the scroll area takes ownership of it here. Its
    // layout is already in place, so its size can follow the rows.
    scroll_->setWidget(content_);
    // The content takes the width of the viewport, so rows are fitted to the sidebar and need no
    // horizontal scrolling.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    // setWidget() turns this fill on, so it has to be turned off afterwards for the sidebar's
    // background to show through.
    content_->setAutoFillBackground(false);
    column->addWidget(scroll_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // render() is bound ahead of reveal(), which looks up its row in the map that render() fills.
    LiveUpdate::bind(this, [this] { render(); });
    LiveUpdate::bind(this, [this] { reveal(); });
}

OpenSessionsSection *OpenSessionsSection::attach(QWidget *column, const Services &services,
                                                 SessionActionsMenu::Options menuOptions) {
    auto *layout = qobject_cast<QVBoxLayout *>(column->layout());
    // A column with no layout, or one of another kind, is left untouched and gets no section.
    if (!layout)
        return nullptr;
    auto *section = new OpenSessionsSection(
        services.rows, services.navigation, services.menu.openSessions,
        OpenSessionMenu::forWindow(services.menu), std::move(menuOptions), column);
    QFrame *under = line(column);
    layout->insertWidget(0, section);
    layout->insertWidget(1, under);
    // The section learns of its divider only after construction, which is why render() checks the
    // pointer before using it.
    section->divider_ = under;
    // Brings the divider in line with the section once by hand; later renderings do it themselves.
    // isHidden() is asked because isVisible() would also be false while the column itself is not
    // on screen yet.
    under->setVisible(!section->isHidden());
    return section;
}

// Answers from the lines last laid out. They hold at most one divider, so the first one found
// settles it: with 2 of 5 pinned, only index 2 gives true.
bool OpenSessionsSection::hasDividerBefore(int index) const {
    for (const auto &line : shownLines_)
        if (line.kind == OpenSessionsPresentation::Line::Kind::pinnedDivider)
            return line.index == index;
    return false;
}

void OpenSessionsSection::render() {
    const OpenSessions *open = openSessions_;
    // Without an open list the section behaves as with an empty one: it hides, and rows left from
    // before are removed.
    const std::vector<SessionSummary> sessions =
        open ? open->sessions() : std::vector<SessionSummary>{};
    const int pinned = open ? int(open->pinnedCount()) : 0;
    setVisible(!sessions.empty());
    if (divider_)
        divider_->setVisible(!sessions.empty());
    header_->setAccessibleName(
        toQString(OpenSessionsPresentation::headerLabel(int(sessions.size()))));

    // Rows stay with their session, so hover and drop state survive a reorder.
    std::map<std::string, OpenSessionRow *> kept;
    // Each session's row moves from rows_ to `kept`, so what is left in rows_ afterwards belongs
    // to sessions no longer open. Going from A, B, D to B, A, C reuses A and B with new indexes,
    // creates C and leaves D behind.
    for (int index = 0; index < int(sessions.size()); ++index) {
        const SessionSummary &session = sessions[std::size_t(index)];
        const std::string key = session.key().rawValue();
        OpenSessionRow *row = nullptr;
        if (auto found = rows_.find(key); found != rows_.end()) {
            row = found->second;
            rows_.erase(found);
            row->setSession(session, index);
        } else {
            row = new OpenSessionRow(facets_, navigation_, menu_, session, index, menuOptions_,
                                     content_);
            // Added while the section shows, a row would wait a turn to be shown.
            if (content_->isVisible())
                row->show();
        }
        kept.emplace(key, row);
    }
    // deleteLater() keeps a row alive until control is back in the event loop, which matters when
    // the change began in that row's own event handler. It is hidden at once so that it does not
    // linger on screen meanwhile.
    for (auto &[key, row] : rows_) {
        row->hide();
        row->deleteLater();
    }
    rows_ = std::move(kept);
    // Dividers belong to no session, so they are not matched up but made anew for each rendering.
    for (QWidget *divider : dividers_) {
        divider->hide();
        divider->deleteLater();
    }
    dividers_.clear();

    // The layout is laid out again in the new order; its items go, the widgets stay.
    while (QLayoutItem *item = lines_->takeAt(0))
        delete item;
    ordered_.clear();
    // From here on the order comes from these lines, which hasDividerBefore() reads later too.
    shownLines_ = OpenSessionsPresentation::lines(int(sessions.size()), pinned);
    for (const auto &shown : shownLines_) {
        if (shown.kind == OpenSessionsPresentation::Line::Kind::pinnedDivider) {
            // The holder gives the thin line its margins and is what dividers_ tracks; deleting it
            // deletes the line inside.
            auto *holder = new QWidget(content_);
            auto *inset = new QVBoxLayout(holder);
            inset->setContentsMargins(7, 3, 7, 3);
            inset->addWidget(line(holder));
            dividers_.push_back(holder);
            lines_->addWidget(holder);
            continue;
        }
        // The lookup cannot miss, as the first loop put an entry in the map for each session in
        // this same copy of the list.
        OpenSessionRow *row = rows_.at(sessions[std::size_t(shown.index)].key().rawValue());
        ordered_.push_back(row);
        lines_->addWidget(row);
    }
    // The earlier stretch was taken out with the other items. It takes up spare height, so the
    // rows stay together at the top.
    lines_->addStretch(1);
    // The rows' wanted height, read anew also when they changed out of sight.
    scroll_->updateGeometry();
}

void OpenSessionsSection::reveal() {
    const auto &open = facets_.tabs.openSession();
    const std::optional<std::string> key =
        open ? std::optional(open->key().rawValue()) : std::nullopt;
    // Acts only when the front session changes, so that other updates do not pull the list back
    // after the person has scrolled away.
    if (key == revealed_)
        return;
    // The absence of a front session is noted as well: going from A to none and back to A reveals
    // A's row again.
    revealed_ = key;
    if (!key)
        return;
    const auto row = rows_.find(*key);
    if (row == rows_.end())
        return;
    // Only as far as the row needs to be seen, inside a short ease-out.
    QWidget *shown = row->second;
    ScrollGlide::reveal(*scroll_->verticalScrollBar(),
                        [this, shown] { scroll_->ensureWidgetVisible(shown, 0, 0); });
}

} // namespace corvane::ui
