#include "CorvaneUI/Views/Window/MainWindow.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Platform/Widgets/WindowGround.h"
#include "CorvaneUI/Views/Common/EmptyStateView.h"
#include "CorvaneUI/Views/Common/Fade.h"
#include "CorvaneUI/Views/Common/SettledFrames.h"
#include "CorvaneUI/Views/Files/FilesWorkspace.h"
#include "CorvaneUI/Views/Window/RootPresentation.h"
#include "CorvaneUI/Views/Window/SidebarResizer.h"
#include "CorvaneUI/Views/Workspace/StatusBarView.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvane::ui {

namespace {

QWidget *makeProgressPage() {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto *bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setMaximumWidth(240);
    bar->setTextVisible(false);
    auto *label = new QLabel(toQString(RootPresentation::progressText));
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    layout->addWidget(label);
    layout->addStretch(1);
    page->setMinimumWidth(480);
    return page;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), menus_(new MenuBarController(menuBar(), this)),
      pages_(new QStackedWidget), progress_(makeProgressPage()), failure_(new EmptyStateView),
      sidebarSlot_(new QWidget), noticeBars_(new QVBoxLayout), workspace_(new WorkspaceView),
      status_(new StatusBarView), panesFillWait_(new QTimer(this)) {
    setWindowTitle(QStringLiteral("Corvane"));
    // The X11 role tells the main window from the sheets and questions (window rules, the
    // end-to-end tests).
    setWindowRole(QStringLiteral("main"));
    // Mapped before its first paint reaches the screen: it shows its own colour meanwhile.
    WindowGround::keep(*this);
    resize(defaultSize);
    setMinimumHeight(minimumContentHeight);
    failure_->setMinimumWidth(480);

    auto *sidebarLayout = new QVBoxLayout(sidebarSlot_);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    // The session list's own ground, so that the two panes read apart before the list is there.
    sidebarSlot_->setBackgroundRole(QPalette::Base);
    sidebarSlot_->setAutoFillBackground(true);
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    noticeBars_->setSpacing(0);
    columnLayout->addLayout(noticeBars_);
    columnLayout->addWidget(workspace_, 1);
    // The sidebar keeps the width the model gives it; the handle over the divider changes it.
    panes_ = new QWidget;
    auto *row = new QHBoxLayout(panes_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    divider_ = new QFrame;
    divider_->setFrameShape(QFrame::VLine);
    divider_->setFrameShadow(QFrame::Plain);
    divider_->setForegroundRole(QPalette::Mid);
    row->addWidget(sidebarSlot_);
    row->addWidget(divider_);
    row->addWidget(column, 1);
    resizer_ = new SidebarResizer(panes_);
    setSidebarWidth(sidebarDefaultWidth);

    pages_->addWidget(progress_);
    pages_->addWidget(failure_);
    pages_->addWidget(panes_);
    setCentralWidget(pages_);
    workspace_->files().setFooter(status_);

    panesFillWait_->setSingleShot(true);
    panesFillWait_->setInterval(panesFillWaitMilliseconds);
    connect(panesFillWait_, &QTimer::timeout, this, [this] {
        panesWaited_ = true;
        if (panesAsked_)
            showPanes();
    });
    buildToolbar();
    menus_->onCommand = [this](const std::string &id) { command(id); };
    menus_->apply({});
    showProgress();
    // A click's frame shows the bars and the content its renders changed, all laid out.
    SettledFrames::keep(*this);
    // Ctrl+Shift+digit makes a different character on every layout: match it by key position.
    qApp->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == panes_ && event->type() == QEvent::Resize) {
        placeResizer();
        if (onPanesResized)
            onPanesResized();
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
        static_cast<QWidget *>(watched)->window() != this)
        return QMainWindow::eventFilter(watched, event);
    // A key press that no menu item took: a shortcut matched by key position (digits and
    // symbols, whose shifted character differs by layout), or one whose item is disabled.
    // Either way the key is the window's and goes no further.
    const auto *key = static_cast<QKeyEvent *>(event);
    const auto shortcut =
        Shortcuts::windowAction(key->modifiers(), key->key(), key->nativeScanCode());
    if (!shortcut) {
        if (holdsKeyFor(watched)) {
            heldKeys_.hold(*key);
            return true;
        }
        return QMainWindow::eventFilter(watched, event);
    }
    QAction *action = menus_->actionWithShortcut(*shortcut);
    if (action && action->isEnabled())
        action->trigger();
    return true;
}

// Keys typed while the progress page is in view reach no view: they are kept, and so is what
// follows them to the window itself until they are given on, so that they keep their order.
bool MainWindow::holdsKeyFor(const QObject *receiver) const {
    return pages_->currentWidget() == progress_ || (heldKeys_.isHolding() && receiver == this);
}

void MainWindow::buildToolbar() {
    toolbar_ = addToolBar(QStringLiteral("Toolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar_->setIconSize(QSize(18, 18));
    bool spaced = false;
    for (const auto &item : ToolbarPresentation::present({})) {
        if (!item.isNavigation && !spaced) {
            auto *spacer = new QWidget;
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            toolbar_->addWidget(spacer);
            spaced = true;
        }
        QAction *action = toolbar_->addAction(Icons::named(item.symbol), QString());
        action->setCheckable(item.checked.has_value());
        const std::string id = item.id;
        connect(action, &QAction::triggered, this, [this, action, id] {
            // A toggle shows the model's state, not the click's: the model's answer comes back
            // through applyToolbar.
            if (action->isCheckable())
                action->setChecked(!action->isChecked());
            command(id);
        });
        toolbarActions_[id] = action;
    }
    applyToolbar({});
}

void MainWindow::command(const std::string &id) {
    if (onCommand)
        onCommand(id);
}

void MainWindow::showProgress() {
    panesAsked_ = false;
    showPage(progress_);
}

void MainWindow::showFailure(const std::string &message, const std::string &suggestion) {
    panesAsked_ = false;
    heldKeys_.drop();
    failure_->set("exclamationmark.triangle", message, suggestion);
    showPage(failure_);
}

void MainWindow::showPanes() {
    if (pages_->currentWidget() == panes_)
        return;
    // What the panes' views have yet to render is rendered while the panes are out of sight:
    // their first frame shows every list, header and bar laid out, not a frame later.
    LiveUpdate::renderDue(*this);
    if (panesHeld())
        return;
    drawToolbar(toolbarState_);
    showPage(panes_);
}

void MainWindow::holdPanesWhile(std::function<bool()> filling) {
    panesFilling_.push_back(std::move(filling));
}

void MainWindow::setOpenedAfterStart() {
    openedAfterStart_ = true;
    panesWaited_ = true;
}

void MainWindow::panesFilled() {
    // Told from inside a view's render: the panes come a turn later, out of it.
    if (panesAsked_)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (panesAsked_)
                    showPanes();
            },
            Qt::QueuedConnection);
}

// A file read in a moment shows in the panes' first frame; one that takes longer shows its
// waiting page there, and its text when it comes.
bool MainWindow::panesHeld() {
    const bool filling =
        !panesWaited_ && std::any_of(panesFilling_.begin(), panesFilling_.end(),
                                     [](const std::function<bool()> &view) { return view(); });
    panesAsked_ = filling;
    if (!filling) {
        panesWaited_ = true;
        panesFillWait_->stop();
    } else {
        drawToolbar({});
        if (!panesFillWait_->isActive())
            panesFillWait_->start();
    }
    return filling;
}

void MainWindow::showPage(QWidget *page) {
    pages_->setCurrentWidget(page);
}

QWidget *MainWindow::currentPage() const {
    return pages_->currentWidget();
}

void MainWindow::applyMenus(const MenuBarContext &context) {
    menus_->apply(context);
}

void MainWindow::applyToolbar(const ToolbarState &state) {
    toolbarState_ = state;
    // Panes held back are not in view yet: the toolbar stands as over the page in view.
    drawToolbar(panesAsked_ ? ToolbarState{} : state);
}

void MainWindow::drawToolbar(const ToolbarState &state) {
    for (const auto &item : ToolbarPresentation::present(state)) {
        QAction *action = toolbarAction(item.id);
        if (!action)
            continue;
        // The same icon set anew would repaint its button, in the frame after the one the
        // window's render changed; an icon is one drawing per symbol, told by its key.
        if (const QIcon icon = Icons::named(item.symbol);
            action->icon().cacheKey() != icon.cacheKey())
            action->setIcon(icon);
        action->setToolTip(toQString(item.help));
        action->setText(toQString(item.accessibilityLabel));
        action->setEnabled(item.enabled);
        if (item.checked)
            action->setChecked(*item.checked);
    }
}

QAction *MainWindow::toolbarAction(const std::string &id) const {
    const auto found = toolbarActions_.find(id);
    return found == toolbarActions_.end() ? nullptr : found->second;
}

void MainWindow::setTitleText(const std::string &text) {
    setWindowTitle(toQString(text));
}

void MainWindow::setSidebarVisible(bool visible) {
    if (visible == sidebarVisible_)
        return;
    sidebarVisible_ = visible;
    // The handle stands only beside a list that is there or coming.
    resizer_->setVisible(visible);
    if (sidebarMotion_)
        sidebarMotion_->stop();
    const double share = visible ? 1 : 0;
    if (!panes_->isVisible()) {
        setSidebarShare(share);
        return;
    }
    auto *motion = new QPropertyAnimation(this, "sidebarShare", this);
    motion->setDuration(sidebarMotionMilliseconds);
    motion->setEasingCurve(Fade::easeOut());
    motion->setStartValue(sidebarShare_);
    motion->setEndValue(share);
    sidebarMotion_ = motion;
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainWindow::setSidebarShare(double share) {
    sidebarShare_ = share;
    // Hidden, the list stays in the window so that its scroll and selection survive.
    const bool shows = share > 0;
    sidebarSlot_->setVisible(shows);
    divider_->setVisible(shows);
    sidebarSlot_->setFixedWidth(static_cast<int>(std::lround(sidebarWidth() * share)));
    // Faded only on its way: at rest the list paints as it would without a fade.
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(sidebarSlot_->graphicsEffect());
    if (share > 0 && share < 1) {
        if (!fade) {
            fade = new QGraphicsOpacityEffect(sidebarSlot_);
            sidebarSlot_->setGraphicsEffect(fade);
        }
        fade->setOpacity(share);
    } else if (fade) {
        sidebarSlot_->setGraphicsEffect(nullptr);
    }
    placeResizer();
}

void MainWindow::setSidebarWidth(int width) {
    sidebarWidth_ = width;
    setSidebarShare(sidebarShare_);
}

int MainWindow::sidebarWidth() const {
    return sidebarWidth_;
}

int MainWindow::contentWidth() const {
    return panes_->width();
}

// Centred on the divider, reaching a few points into both panes.
void MainWindow::placeResizer() {
    resizer_->setGeometry(sidebarSlot_->maximumWidth() - SidebarResizer::hitWidth / 2, 0,
                          SidebarResizer::hitWidth, panes_->height());
    resizer_->raise();
}

void MainWindow::setSidebar(QWidget *sidebar) {
    auto *layout = sidebarSlot_->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    layout->addWidget(sidebar);
}

void MainWindow::addNoticeBar(QWidget *bar) {
    noticeBars_->addWidget(bar);
}

void MainWindow::paintEvent(QPaintEvent *event) {
    QMainWindow::paintEvent(event);
    if (painted_)
        return;
    painted_ = true;
    if (onFirstPaint)
        QMetaObject::invokeMethod(
            this, [this] { onFirstPaint(); }, Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent *event) {
    if (onCloseRequested && !onCloseRequested()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace corvane::ui
