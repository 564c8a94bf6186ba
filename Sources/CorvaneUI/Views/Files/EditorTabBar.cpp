/*
 * Draws a strip of file tabs in its own look and turns clicks, drags, drops and assistive actions
 * into callbacks and signals. The owner describes a tab through setLook, which keeps the full
 * name, the folder and the front flag in a small widget installed as the tab's right button;
 * painting, measuring and accessibility read them back from there. A proxy style sends QTabBar's
 * drawing and geometry requests to the bar's own methods, so the painted parts and the child
 * widgets follow one layout. Being in front comes from that description, not from QTabBar's
 * current index.
 */
#include "CorvaneUI/Views/Files/EditorTabBar.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/DraggedTab.h"
#include "CorvaneUI/Views/Common/OpenSessionMarks.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QHoverEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionTab>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <map>

namespace corvane::ui {

namespace {

// A tab's texts are file names: an "&" in one is a letter of the name, never a mnemonic.
QString withoutMnemonics(const QString &text) {
    // QTabBar reads a single "&" as a shortcut marker, so "R&D.md" is stored as "R&&D.md".
    QString escaped = text;
    return escaped.replace('&', "&&");
}

// The inverse, for measuring and for names read back from tabText: "R&&D.md" would otherwise
// measure one letter wider than what is drawn.
QString mnemonicsUndone(const QString &text) {
    QString plain = text;
    return plain.replace("&&", "&");
}

// How wide a text is drawn, bounded: measured, raised to the next whole point and one more, so
// that rounding never cuts it.
int boundedWidth(const QFontMetricsF &metrics, const QString &text, int bound) {
    // A text 41.2 wide gives 42 + 1 = 43, or the bound if that is smaller.
    return std::min(static_cast<int>(std::ceil(metrics.horizontalAdvance(text))) + 1, bound);
}

} // namespace

// What follows a tab's name: the folder it lies in when another tab has a file of that name,
// then a small square with the close button, the unsaved dot, or nothing.
class EditorTabBar::CloseArea : public QWidget {
public:
    explicit CloseArea(EditorTabBar &bar)
        : QWidget(&bar), folder_(new QLabel(this)), button_(new QToolButton(this)) {
        QPalette secondary = folder_->palette();
        secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
        folder_->setPalette(secondary);
        // A folder's name is shown as written, whatever it holds.
        folder_->setTextFormat(Qt::PlainText);
        folder_->hide();
        setFixedSize(iconSide, iconSide);
        button_->setAutoRaise(true);
        button_->setIcon(Icons::named("xmark"));
        button_->setIconSize(QSize(8, 8));
        button_->setGeometry(0, 0, iconSide, iconSide);
        button_->setFocusPolicy(Qt::NoFocus);
        // The index is looked up at the click instead of captured, because tabs can be dragged to
        // other places while this button stays with its tab.
        connect(button_, &QToolButton::clicked, this, [this, &bar] {
            for (int index = 0; index < bar.count(); ++index)
                if (bar.area(index) == this && bar.onClose)
                    bar.onClose(index);
        });
    }

    // Takes over a tab's data and sizes the widget to fit: the folder's width plus closeSpacing
    // when there is a folder, then the square of the button. tabSizeHint reads the resulting
    // width. A call of show has to follow, since the front and unsaved flags take effect there.
    void set(const QString &name, const QString &folder, bool isFront, bool isDirty, int height) {
        name_ = name;
        // The end of a long folder is the part that tells tabs apart.
        const QString shown = folder_->fontMetrics().elidedText(folder, Qt::ElideLeft, folderWidth);
        folder_->setText(shown);
        // The tooltip gives the whole folder where the label had to cut it; an uncut label gets
        // none.
        folder_->setToolTip(shown == folder ? QString() : plainToolTip(folder));
        folder_->setVisible(!folder.isEmpty());
        const int folderShown =
            folder.isEmpty() ? 0 : boundedWidth(QFontMetricsF(folder_->font()), shown, folderWidth);
        const int before = folder.isEmpty() ? 0 : folderShown + closeSpacing;
        folder_->setGeometry(0, 0, folderShown, height);
        button_->setGeometry(before, (height - iconSide) / 2, iconSide, iconSide);
        setFixedSize(before + iconSide, height);
        isFront_ = isFront;
        isDirty_ = isDirty;
        button_->setToolTip(QString::fromStdString(EditorTabPresentation::closeHelp(isFront)));
        button_->setAccessibleName(QString::fromStdString(
            EditorTabPresentation::closeAccessibilityName(name.toStdString())));
    }
    // The dot is painted by this widget and not by the button, so a change to or from it needs the
    // update as well as the button's visibility.
    void show(bool hovering) {
        shown_ = EditorTabPresentation::closeArea(hovering, isFront_, isDirty_);
        button_->setVisible(shown_ == EditorTabPresentation::CloseArea::closeButton);
        update();
    }
    // Asks for the label's own hidden flag. isVisible would also be false while the bar itself is
    // not on screen, and the tab would then be measured as if it had no folder.
    bool hasFolder() const { return !folder_->isHidden(); }
    const QString &name() const { return name_; }
    bool isFront() const { return isFront_; }

protected:
    void paintEvent(QPaintEvent *) override {
        if (shown_ != EditorTabPresentation::CloseArea::dot)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::PlaceholderText));
        const qreal side = 6;
        // The button keeps its geometry while hidden, so the dot lands at the exact centre of the
        // place where the button appears on hover.
        const QRect area = button_->geometry();
        painter.drawEllipse(QRectF(area.x() + (area.width() - side) / 2,
                                   area.y() + (area.height() - side) / 2, side, side));
    }

private:
    QLabel *folder_;
    QToolButton *button_;
    QString name_;
    bool isFront_ = false;
    bool isDirty_ = false;
    EditorTabPresentation::CloseArea shown_ = EditorTabPresentation::CloseArea::nothing;
};

// The bar's own look of its tabs; everything else, and every other widget, as the base style
// has it.
class EditorTabBar::Style : public QProxyStyle {
public:
    // The base style is created anew from the application style's name. Handing over the
    // application's style object itself would make this proxy its owner.
    explicit Style(EditorTabBar &bar) : QProxyStyle(QApplication::style()->name()), bar_(bar) {}

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override {
        if (widget == &bar_) {
            if (element == CE_TabBarTab) {
                if (const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option)) {
                    bar_.paintTab(*painter, *tab);
                    return;
                }
            }
            // paintTab has drawn the whole tab, so separate requests for its shape or label draw
            // nothing; the base style's look would otherwise show as well.
            if (element == CE_TabBarTabShape || element == CE_TabBarTabLabel)
                return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override {
        // No base line under the strip: each tab stands on its own background.
        if (widget == &bar_ && element == PE_FrameTabBarBase)
            return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    QRect subElementRect(SubElement element, const QStyleOption *option,
                         const QWidget *widget) const override {
        const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option);
        if (widget == &bar_ && tab) {
            // QTabBar places a tab's button widgets by these rectangles. They start from the same
            // background as paintTab, so the close area lands inside the painted shape, after the
            // name.
            const QRectF background = bar_.background(tab->tabIndex, tab->rect);
            switch (element) {
            case SE_TabBarTabRightButton:
                return bar_.closeAreaRect(tab->tabIndex, background);
            case SE_TabBarTabLeftButton:
                return {};
            case SE_TabBarTabText:
                return bar_.textRect(tab->tabIndex, background);
            default:
                break;
            }
        }
        return QProxyStyle::subElementRect(element, option, widget);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override {
        if (widget == &bar_)
            switch (metric) {
            // Tabs lie edge to edge with no shift for the selected one. The gaps come from
            // background instead, which counts on each tab's rectangle not overlapping its
            // neighbours.
            case PM_TabBarTabShiftHorizontal:
            case PM_TabBarTabShiftVertical:
            case PM_TabBarTabOverlap:
            case PM_TabBarBaseOverlap:
            case PM_TabBarBaseHeight:
                return 0;
            default:
                break;
            }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override {
        if (widget == &bar_) {
            // setLook and area ask the style for this side. It has to be the right one whatever
            // the base style prefers, as subElementRect gives the left button an empty rectangle.
            if (hint == SH_TabBar_CloseButtonPosition)
                return QTabBar::RightSide;
            if (hint == SH_TabBar_Alignment)
                return Qt::AlignLeft;
        }
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

private:
    EditorTabBar &bar_;
};

namespace {

// One tab as assistive technology sees it: its label and tooltip, selectable and selected in
// front, with the actions that select and close it. Named by its place in the strip, as the
// bar's own signals name tabs.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    static constexpr const char *closeAction = "Close";

    TabAccessible(EditorTabBar &bar, int index) : bar_(&bar), index_(index) {}

    // The interface stands for a place, not for a file: after a tab closes, it speaks for the one
    // that moved into its index. It turns invalid when the strip gets too short for the index or
    // the bar is gone, which the QPointer notices.
    bool isValid() const override { return bar_ && index_ < bar_->count(); }
    // A tab is no QObject of its own; assistive technology gets from here to the bar through
    // parent.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override {
        QAccessibleInterface *owner = parent();
        return owner ? owner->window() : nullptr;
    }
    QAccessibleInterface *parent() const override {
        return bar_ ? QAccessible::queryAccessibleInterface(bar_.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        if (!isValid())
            return {};
        switch (kind) {
        case QAccessible::Name: {
            const QString label = bar_->accessibleTabName(index_);
            return label.isEmpty() ? bar_->name(index_) : label;
        }
        case QAccessible::Description:
            return bar_->tabToolTip(index_);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect tab = bar_->tabRect(index_);
        return QRect(bar_->mapToGlobal(tab.topLeft()), tab.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        // Selected follows the front flag given through setLook, while focused below follows
        // QTabBar's current index, so the two can name different tabs.
        state.selected = bar_->isFront(index_);
        state.focusable = bar_->focusPolicy() != Qt::NoFocus;
        state.focused = bar_->hasFocus() && bar_->currentIndex() == index_;
        state.disabled = !bar_->isTabEnabled(index_);
        state.invisible = !bar_->isVisible() || !bar_->isTabVisible(index_) ||
                          !bar_->rect().intersects(bar_->tabRect(index_));
        return state;
    }
    // Qt reaches doAction through this cast. It has to return the action base's own address, since
    // with two bases that differs from the address of the object as a QAccessibleInterface.
    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }

    QStringList actionNames() const override {
        return {pressAction(), QString::fromLatin1(closeAction)};
    }
    QString localizedActionName(const QString &action) const override {
        return action == QLatin1String(closeAction)
                   ? action
                   : QAccessibleActionInterface::localizedActionName(action);
    }
    QString localizedActionDescription(const QString &action) const override {
        if (action == QLatin1String(closeAction))
            return QStringLiteral("Close this file");
        return QAccessibleActionInterface::localizedActionDescription(action);
    }
    void doAction(const QString &action) override {
        if (!isValid())
            return;
        // Both actions take the path of the mouse: press emits the signal a click on the tab
        // emits, and closing calls the same callback as the close button.
        if (action == pressAction())
            bar_->press(index_);
        else if (action == QLatin1String(closeAction) && bar_->onClose)
            bar_->onClose(index_);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<EditorTabBar> bar_;
    int index_;
};

} // namespace

// The strip as assistive technology sees it: a list of page tabs. The strip that holds the bar
// scrolls it, with buttons of its own.
class EditorTabBar::Accessible : public QAccessibleWidget {
public:
    explicit Accessible(EditorTabBar &bar)
        : QAccessibleWidget(&bar, QAccessible::PageTabList), bar_(bar) {}
    // The tab interfaces have no QObject whose end would remove them from Qt's cache, so they are
    // deleted here by the ids under which they were registered.
    ~Accessible() override {
        for (const auto &[index, id] : tabs_)
            QAccessible::deleteAccessibleInterface(id);
    }

    // Qt offers this factory objects of other classes too; null tells it to go on to the next
    // factory.
    static QAccessibleInterface *make(const QString &, QObject *object) {
        auto *bar = qobject_cast<EditorTabBar *>(object);
        return bar ? new Accessible(*bar) : nullptr;
    }

    int childCount() const override { return bar_.count(); }
    QAccessibleInterface *child(int index) const override {
        if (index < 0 || index >= bar_.count())
            return nullptr;
        // One place keeps giving the same interface, which the pointer comparison in indexOfChild
        // relies on. An entry past the current end stays registered but is held back by the range
        // check above, and serves again once the strip has grown.
        if (auto found = tabs_.find(index); found != tabs_.end())
            return QAccessible::accessibleInterface(found->second);
        auto *tab = new TabAccessible(bar_, index);
        tabs_[index] = QAccessible::registerAccessibleInterface(tab);
        return tab;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        if (!child)
            return -1;
        // Walking through child also makes the interfaces that were not asked for before.
        for (int index = 0; index < childCount(); ++index)
            if (this->child(index) == child)
                return index;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        const int index = bar_.tabAt(bar_.mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }

private:
    EditorTabBar &bar_;
    // The tabs' interfaces by place, made when first asked for.
    mutable std::map<int, QAccessible::Id> tabs_;
};

EditorTabBar::EditorTabBar(QWidget *parent)
    : QTabBar(parent), style_(new Style(*this)), theme_(TerminalTheme::corvaneLight()) {
    // The factory serves the whole process, so a static installs it once, when the first bar is
    // made; installing it for each bar would be repeated work.
    static const bool accessible = [] {
        QAccessible::installFactory(&Accessible::make);
        return true;
    }();
    (void)accessible;
    // setStyle does not take ownership, so the bar becomes the style's parent and deletes it.
    style_->setParent(this);
    setStyle(style_);
    // Without this attribute Qt sends no hover events, and event could not tell which tab the
    // pointer is over.
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setIconSize(QSize(iconSide, iconSide));
    // QTabBar's own close buttons stay off, because setLook puts a CloseArea in that position.
    setTabsClosable(false);
    setMovable(true);
    setExpanding(false);
    // The strip that holds the bar scrolls it, at the width of all its tabs.
    setUsesScrollButtons(false);
    setDocumentMode(true);
    setElideMode(Qt::ElideMiddle);
    setAcceptDrops(true);
}

EditorTabBar::~EditorTabBar() = default;

void EditorTabBar::setTheme(const TerminalTheme &theme) {
    if (theme == theme_)
        return;
    // The theme plays a part in painting the front tab's highlight but not in any size, so a
    // repaint is enough and no new layout is needed.
    theme_ = theme;
    update();
}

// Null for a bad index and for a tab that setLook has not described yet. Callers check for it and
// fall back to a plain square or to the tab's text.
EditorTabBar::CloseArea *EditorTabBar::area(int index) const {
    const auto side = static_cast<QTabBar::ButtonPosition>(
        style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, this));
    return dynamic_cast<CloseArea *>(tabButton(index, side));
}

void EditorTabBar::setLook(int index, const Look &look) {
    if (index < 0 || index >= count())
        return;
    // The close area first: its width is part of the tab's, which the text's setting lays out.
    CloseArea *shown = area(index);
    // Read before set overwrites the flag; the comparison at the end needs the old value. A tab
    // without a close area counts as not in front before.
    const bool wasFront = shown && shown->isFront();
    if (!shown) {
        const auto side = static_cast<QTabBar::ButtonPosition>(
            style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, this));
        shown = new CloseArea(*this);
        // Filled before it is installed, so that QTabBar lays the tab out with the final width and
        // not with that of an empty area.
        shown->set(look.name, look.folder, look.isFront, look.isDirty, rowHeight());
        setTabButton(index, side, shown);
    } else {
        shown->set(look.name, look.folder, look.isFront, look.isDirty, rowHeight());
    }
    shown->show(index == hovered_);
    // A long name gives up its middle, so that its start and its extension stay in view.
    setTabText(index,
               withoutMnemonics(fontMetrics().elidedText(look.name, Qt::ElideMiddle, nameWidth)));
    setTabIcon(index, look.icon);
    setTabToolTip(index, plainToolTip(look.help));
    setAccessibleTabName(index, look.accessibleName);
    // Assistive technology hears of a selection only when the flag changed, so giving the same
    // look again stays silent. Moving the front from one tab to another sends two events, one for
    // the tab losing it and one for the tab gaining it.
    if (wasFront != look.isFront && QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        event.setChild(index);
        QAccessible::updateAccessibility(&event);
    }
}

bool EditorTabBar::isFront(int index) const {
    const CloseArea *shown = area(index);
    return shown && shown->isFront();
}

// The close area holds the full name. The tab's text may have lost its middle, so it serves only
// while there is no close area.
QString EditorTabBar::name(int index) const {
    const CloseArea *shown = area(index);
    return shown ? shown->name() : mnemonicsUndone(tabText(index));
}

// Announces a click without one taking place and leaves the current index alone; whoever listens
// to the signal decides what comes to the front.
void EditorTabBar::press(int index) {
    if (index >= 0 && index < count())
        Q_EMIT tabBarClicked(index);
}

int EditorTabBar::rowHeight() const {
    return std::max(iconSide, fontMetrics().height());
}

// On whole pixels, so that its edges are sharp.
QRectF EditorTabBar::background(int index, const QRect &tab) const {
    // Neighbours give half of tabSpacing each, so with a spacing of 6 they would stand 3 + 3
    // apart, while the outer ends of the strip get stripPadding. A lone tab is both first and last
    // and gets it on both sides. tabSizeHint adds the same two margins; a change here has to be
    // made there too.
    const int before = index == 0 ? stripPadding : tabSpacing / 2;
    const int after = index == count() - 1 ? stripPadding : tabSpacing / 2;
    const int height = rowHeight() + 2 * verticalPadding;
    return QRectF(tab.left() + before, tab.top() + (tab.height() - height) / 2,
                  std::max(0, tab.width() - before - after), height);
}

// Laid out from the right end inwards, so a longer folder name moves the area's left edge and
// leaves the close button where it is.
QRect EditorTabBar::closeAreaRect(int index, const QRectF &background) const {
    const CloseArea *shown = area(index);
    const QSize size = shown ? shown->size() : QSize(iconSide, rowHeight());
    const int right = static_cast<int>(std::round(background.right())) - trailingPadding;
    const int top = static_cast<int>(std::round(background.center().y() - size.height() / 2.0));
    return {right - size.width(), top, size.width(), size.height()};
}

// Starts after the icon and is as wide as the text needs, not as wide as the tab has room for.
// Leading padding, icon and label spacing are the same terms that tabSizeHint adds.
QRect EditorTabBar::textRect(int index, const QRectF &background) const {
    const int left =
        static_cast<int>(std::round(background.left())) + leadingPadding + iconSide + labelSpacing;
    const int width =
        boundedWidth(QFontMetricsF(font()), mnemonicsUndone(tabText(index)), nameWidth);
    const int top = static_cast<int>(std::round(background.center().y() - rowHeight() / 2.0));
    return {left, top, width, rowHeight()};
}

// Adds up the parts from left to right: margin, padding, icon, name, close area, padding, margin.
// textRect and closeAreaRect place the parts by the same constants from the two ends, so a term
// changed in one place alone would make the name and the close area overlap or drift apart.
QSize EditorTabBar::tabSizeHint(int index) const {
    if (index < 0 || index >= count())
        return {};
    const CloseArea *shown = area(index);
    const int name =
        boundedWidth(QFontMetricsF(font()), mnemonicsUndone(tabText(index)), nameWidth);
    // The folder follows the name as the icon does; the close area keeps its own distance.
    const int beforeClose = shown && shown->hasFolder() ? labelSpacing : closeSpacing;
    const int closeArea = shown ? shown->width() : iconSide;
    const int before = index == 0 ? stripPadding : tabSpacing / 2;
    const int after = index == count() - 1 ? stripPadding : tabSpacing / 2;
    return {before + leadingPadding + iconSide + labelSpacing + name + beforeClose + closeArea +
                trailingPadding + after,
            stripHeight};
}

// With the minimum equal to the full size, QTabBar does not squeeze tabs when space runs short;
// the bar keeps the width of its tabs for the strip around it to scroll.
QSize EditorTabBar::minimumTabSizeHint(int index) const {
    return tabSizeHint(index);
}

void EditorTabBar::paintTab(QPainter &painter, const QStyleOptionTab &tab) const {
    const int index = tab.tabIndex;
    const QRectF shape = background(index, tab.rect);
    // Font, pen, brush and render hints change below; restoring them keeps one tab's settings,
    // such as the drop frame's pen, from reaching whatever is painted next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (isFront(index)) {
        InFrontHighlight::make(theme_, InFrontHighlight::Edge::bottom, cornerRadius,
                               Colors::isDark(palette()))
            .paint(painter, shape);
    } else {
        QPainterPath rounded;
        rounded.addRoundedRect(shape, cornerRadius, cornerRadius);
        // A faint layer of the text colour stands out from the window on light and dark palettes
        // alike.
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(static_cast<float>(plainFillOpacity));
        painter.fillPath(rounded, fill);
    }
    const double middle = shape.center().y();
    tab.icon.paint(&painter, QRect(static_cast<int>(std::round(shape.left())) + leadingPadding,
                                   static_cast<int>(std::round(middle - iconSide / 2.0)), iconSide,
                                   iconSide));
    const QRect text = textRect(index, shape);
    painter.setFont(font());
    painter.setPen(isFront(index) ? palette().color(QPalette::WindowText)
                                  : Colors::secondaryText(palette()));
    // The name was cut to its bound already; a strip too narrow cuts it again, in the middle.
    const QString shown =
        fontMetrics().elidedText(tab.text, Qt::ElideMiddle, text.width(), Qt::TextShowMnemonic);
    // tab.text still holds doubled "&" signs. Both the cutting and the drawing read them as
    // mnemonics, so "R&&D.md" appears as "R&D.md", and hiding mnemonics leaves no letter
    // underlined.
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextHideMnemonic, shown);
    if (index == dropTarget_) {
        // Stroked inside the background's border, following its corners.
        const double inset = dropBorder / 2.0;
        // A pen is centred on its path, so the path moves in by half the pen's width and the
        // corner radius shrinks by as much: a border of 2 gives an inset of 1.
        painter.setPen(QPen(Colors::accent(palette()), dropBorder));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape.adjusted(inset, inset, -inset, -inset), cornerRadius - inset,
                                cornerRadius - inset);
    }
    painter.restore();
}

// Moves within one tab end at the comparison, so the areas are refreshed only when the pointer
// changes tabs. Beside the tabs tabAt gives -1, which means no tab is hovered.
void EditorTabBar::hover(const QPoint &at) {
    const int index = tabAt(at);
    if (index == hovered_)
        return;
    hovered_ = index;
    refreshAreas();
}

void EditorTabBar::unhover() {
    if (hovered_ < 0)
        return;
    hovered_ = -1;
    refreshAreas();
}

void EditorTabBar::refreshAreas() {
    for (int index = 0; index < count(); ++index)
        if (CloseArea *shown = area(index))
            shown->show(index == hovered_);
}

bool EditorTabBar::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        hover(static_cast<QHoverEvent *>(event)->position().toPoint());
        break;
    // Both kinds of leaving can arrive for one exit; the second finds hovered_ at -1 already and
    // does nothing.
    case QEvent::HoverLeave:
    case QEvent::Leave:
        unhover();
        break;
    default:
        break;
    }
    // Hover events are only watched here and go on to QTabBar, which handles them for itself as
    // well.
    return QTabBar::event(event);
}

// hovered_ is an index, and after a tab is added, closed or moved another tab can stand at it. The
// refresh compares each area with its new place, so no close button stays on a tab that has moved
// away.
void EditorTabBar::tabLayoutChange() {
    QTabBar::tabLayoutChange();
    refreshAreas();
}

void EditorTabBar::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        // dragOut needs this position later to end QTabBar's own drag; the index tells which tab's
        // file to carry.
        pressedAt_ = event->position().toPoint();
        pressedIndex_ = tabAt(*pressedAt_);
    }
    QTabBar::mousePressEvent(event);
}

void EditorTabBar::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        pressedAt_.reset();
        pressedIndex_ = -1;
    }
    QTabBar::mouseReleaseEvent(event);
}

// Along the strip a drag reorders; once the pointer leaves the strip across it, the tab's file
// goes out instead.
void EditorTabBar::mouseMoveEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    if (!(event->buttons() & Qt::LeftButton))
        hover(at);
    // The margin keeps a slightly unsteady reorder inside the strip: with a drag distance of 10, a
    // pointer at y -10 still reorders and one at -11 takes the file out. Without a dragData
    // callback, or when the press hit no tab, the movement stays with QTabBar.
    const int margin = QApplication::startDragDistance();
    if ((event->buttons() & Qt::LeftButton) && pressedAt_ && pressedIndex_ >= 0 && dragData &&
        (at.y() < -margin || at.y() > height() + margin)) {
        dragOut(pressedIndex_, event);
        return;
    }
    QTabBar::mouseMoveEvent(event);
}

void EditorTabBar::dragOut(int index, QMouseEvent *event) {
    // Null means the tab has nothing to carry; QTabBar's drag state is then left as it was.
    QMimeData *data = dragData(index);
    if (!data)
        return;
    const QString name = mnemonicsUndone(tabText(index));
    // The strip's own reordering ends first, the tab back in its place.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(*pressedAt_), event->globalPosition(),
                        Qt::LeftButton, Qt::NoButton, event->modifiers());
    // The made-up release goes straight to the base class and passes by this class's own handler,
    // so the press is forgotten by hand below. That has to come after the release is built,
    // because it reads pressedAt_.
    QTabBar::mouseReleaseEvent(&release);
    pressedAt_.reset();
    pressedIndex_ = -1;
    auto *drag = new QDrag(this);
    // The drag owns the data from here on, and Qt disposes of the drag object itself once it has
    // ended.
    drag->setMimeData(data);
    drag->setPixmap(DraggedTab::namePreview(*this, name, font()));
    // Moving is not among the offered actions, so a target is not invited to take the file away
    // from its folder. The call returns when the drag is over, which is why the press was cleared
    // before it.
    drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
}

std::vector<std::filesystem::path> EditorTabBar::localFiles(const QMimeData *data) {
    std::vector<std::filesystem::path> files;
    if (!data || !data->hasUrls())
        return files;
    // Addresses that are not local files are passed over, so a mixed drag gives just its files,
    // and one of web addresses alone gives an empty list, which the drag handlers treat as nothing
    // to drop.
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files.emplace_back(url.toLocalFile().toStdString());
    return files;
}

// An index of -1 means no tab is framed. Drag moves come in quick succession, so an unchanged
// target skips the repaint.
void EditorTabBar::setDropTarget(int index) {
    if (index == dropTarget_)
        return;
    dropTarget_ = index;
    update();
}

void EditorTabBar::dragEnterEvent(QDragEnterEvent *event) {
    const int index = tabAt(event->position().toPoint());
    // Files are taken on a tab, not beside one. takesFiles is asked here and once more in
    // dropEvent, as its answer can change while the drag is under way.
    if (index >= 0 && takesFiles && takesFiles() && onDropFiles &&
        !localFiles(event->mimeData()).empty()) {
        setDropTarget(index);
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void EditorTabBar::dragMoveEvent(QDragMoveEvent *event) {
    const int index = tabAt(event->position().toPoint());
    if (index < 0 || localFiles(event->mimeData()).empty()) {
        setDropTarget(-1);
        event->ignore();
        return;
    }
    setDropTarget(index);
    event->acceptProposedAction();
}

void EditorTabBar::dragLeaveEvent(QDragLeaveEvent *event) {
    setDropTarget(-1);
    QTabBar::dragLeaveEvent(event);
}

void EditorTabBar::dropEvent(QDropEvent *event) {
    const int index = tabAt(event->position().toPoint());
    // Cleared before the checks, so that the frame also goes away when the drop is refused.
    setDropTarget(-1);
    std::vector<std::filesystem::path> files = localFiles(event->mimeData());
    if (index < 0 || files.empty() || !onDropFiles || !takesFiles || !takesFiles()) {
        event->ignore();
        return;
    }
    // Never moved: the files stay where they are and open here.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Comes last because the callback may add or reorder tabs, after which the index could name
    // another one.
    onDropFiles(index, std::move(files));
}

} // namespace corvane::ui
