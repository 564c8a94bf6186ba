#include "CorvaneUI/Views/Workspace/ShellTabView.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"
#include "CorvaneUI/WindowModel/ShellActions.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace corvane::ui {

namespace {

// The select button as assistive technology sees it: a button that is selected on the front
// tab, with a named "Close" action beside its press. The action lives here rather than on the
// button's own action list, where a tool button takes it for a menu and draws a menu arrow.
class SelectButtonAccessible : public QAccessibleWidget {
public:
    static constexpr const char *closeAction = "Close";

    SelectButtonAccessible(QToolButton &button, ShellTabView &tab)
        : QAccessibleWidget(&button, QAccessible::Button), button_(button), tab_(tab) {}

    static QAccessibleInterface *make(const QString &, QObject *object) {
        auto *button = qobject_cast<QToolButton *>(object);
        auto *tab = button ? dynamic_cast<ShellTabView *>(button->parentWidget()) : nullptr;
        return tab && tab->selectButton() == button ? new SelectButtonAccessible(*button, *tab)
                                                    : nullptr;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = tab_.isFront();
        return state;
    }
    QStringList actionNames() const override {
        return {pressAction(), QString::fromLatin1(closeAction)};
    }
    QString localizedActionName(const QString &action) const override {
        return action == QLatin1String(closeAction)
                   ? action
                   : QAccessibleWidget::localizedActionName(action);
    }
    void doAction(const QString &action) override {
        if (action == pressAction())
            button_.click();
        else if (action == QLatin1String(closeAction))
            tab_.closeButton()->click();
    }

private:
    QToolButton &button_;
    ShellTabView &tab_;
};

} // namespace

ShellTabView::ShellTabView(SessionTexts::Sources texts, ShellActions &actions, QWidget *parent)
    : QWidget(parent), texts_(texts), actions_(actions), select_(new QToolButton),
      closeSlot_(new QWidget), close_(new QToolButton(closeSlot_)) {
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(7, 2, 3, 2);
    row->setSpacing(3);
    select_->setAutoRaise(true);
    select_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    select_->setIcon(Icons::named("apple.terminal"));
    select_->setIconSize(QSize(11, 11));
    select_->setCheckable(false);
    // Inside the tab's insets, the tab fits the bar's 26-point row: the style's own button was
    // taller, and the row cut the tabs at their foot.
    select_->setMaximumHeight(22);
    row->addWidget(select_);
    // The slot keeps its size when the button hides, so a tab's width never changes on hover.
    closeSlot_->setFixedSize(14, 14);
    close_->setAutoRaise(true);
    close_->setIcon(Icons::named("xmark"));
    close_->setIconSize(QSize(8, 8));
    close_->setFixedSize(14, 14);
    row->addWidget(closeSlot_);
    connect(select_, &QToolButton::clicked, this, [this] { actions_.selectShell(shell_); });
    connect(close_, &QToolButton::clicked, this, [this] { actions_.closeShell(shell_); });
    static const bool accessible = [] {
        QAccessible::installFactory(&SelectButtonAccessible::make);
        return true;
    }();
    (void)accessible;
}

void ShellTabView::present(const Execution &shell, const std::string &title, bool isFront,
                           const TerminalTheme &theme) {
    shell_ = shell.id();
    isFront_ = isFront;
    const ThemeColor accent = theme.accent();
    highlight_ = QColor(accent.red, accent.green, accent.blue);
    select_->setText(toQString(title));
    select_->setAccessibleName(toQString("Terminal " + title));
    QPalette ink = select_->palette();
    QColor text = palette().color(QPalette::WindowText);
    if (!isFront)
        text.setAlphaF(0.6);
    ink.setColor(QPalette::ButtonText, text);
    select_->setPalette(ink);
    setToolTip(toQString(SessionTexts::shellHelp(texts_, shell)));
    close_->setToolTip(toQString(SessionTexts::shellCloseHelp(texts_, shell)));
    close_->setAccessibleName(toQString("Close " + title));
    showClose();
    update();
}

void ShellTabView::showClose() {
    close_->setVisible(isFront_ || isHovering_);
}

void ShellTabView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    if (isFront_) {
        // The front highlight: the theme's accent, faint, with a bar along the bottom edge.
        QColor fill = highlight_;
        fill.setAlphaF(0.3);
        painter.fillPath(shape, fill);
        painter.setClipPath(shape);
        painter.fillRect(QRectF(0, height() - 2, width(), 2), highlight_);
        return;
    }
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.06);
    painter.fillPath(shape, fill);
}

void ShellTabView::enterEvent(QEnterEvent *event) {
    isHovering_ = true;
    showClose();
    QWidget::enterEvent(event);
}

void ShellTabView::leaveEvent(QEvent *event) {
    isHovering_ = false;
    showClose();
    QWidget::leaveEvent(event);
}

} // namespace corvane::ui
