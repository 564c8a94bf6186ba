#include "CorvaneUI/Views/Workspace/WorkspaceView.h"

#include "CorvaneUI/Views/Common/EmptyStateView.h"
#include "CorvaneUI/Views/Common/LayerFade.h"
#include "CorvaneUI/Views/Workspace/EditorSplitSizes.h"
#include "CorvaneUI/Views/Workspace/ShellPanePresentation.h"
#include "CorvaneUI/Views/Workspace/WorkspacePresentation.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QSplitter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>

namespace corvane::ui {

namespace {

// The split's handle: a double-click gives the shells their default share again.
class ShellSplitHandle : public QSplitterHandle {
public:
    ShellSplitHandle(Qt::Orientation orientation, QSplitter *parent, std::function<void()> reset)
        : QSplitterHandle(orientation, parent), reset_(std::move(reset)) {}

protected:
    void mouseDoubleClickEvent(QMouseEvent *) override {
        if (reset_)
            reset_();
    }

private:
    std::function<void()> reset_;
};

class ShellSplit : public QSplitter {
public:
    std::function<void()> reset;

protected:
    QSplitterHandle *createHandle() override {
        return new ShellSplitHandle(orientation(), this, [this] {
            if (reset)
                reset();
        });
    }
};

QFrame *divider() {
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// Puts a new second pane in the split, in place of the one before.
void replacePane(QSplitter &split, QWidget *&held, QWidget *pane) {
    delete held;
    held = pane;
    if (held) {
        split.addWidget(held);
        held->setMinimumSize(0, 0);
    }
}

// Turns the split for the placement, and shows or hides its second pane.
void placePane(QSplitter &split, QWidget *pane, bool shown, WorkspacePlacement placement) {
    split.setOrientation(placement == WorkspacePlacement::beside ? Qt::Horizontal : Qt::Vertical);
    if (pane)
        pane->setVisible(shown);
}

} // namespace

WorkspaceView::WorkspaceView(QWidget *parent)
    : QWidget(parent), column_(new QVBoxLayout(this)), topDivider_(divider()),
      stack_(new QStackedLayout), blank_(new QWidget), empty_(new EmptyStateView),
      sessionPage_(new QWidget), sessionLayout_(new QVBoxLayout(sessionPage_)),
      sessionColumn_(new QWidget), columnLayout_(new QVBoxLayout(sessionColumn_)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->addWidget(topDivider_);
    // The overview lies over the pages rather than among them, so that it can fade out over the
    // page that took its place.
    auto *area = new QWidget;
    layers_ = new QStackedLayout(area);
    layers_->setStackingMode(QStackedLayout::StackAll);
    auto *pages = new QWidget;
    pages->setLayout(stack_);
    layers_->addWidget(pages);
    overviewFade_ = std::make_unique<LayerFade>(*layers_);
    column_->addWidget(area, 1);
    topDivider_->hide();
    sessionLayout_->setContentsMargins(0, 0, 0, 0);
    sessionLayout_->setSpacing(0);
    // The terminal and what may lie over it share one cell.
    auto *terminalHolder = new QWidget;
    terminalArea_ = new QGridLayout(terminalHolder);
    terminalArea_->setContentsMargins(0, 0, 0, 0);
    auto *split = new ShellSplit;
    split->reset = [this] {
        if (shell_.shown && onShellFractionChanged)
            onShellFractionChanged(ShellPanePresentation::resetFraction(shell_.placement));
    };
    split_ = split;
    split_->setChildrenCollapsible(false);
    // The editor shares the terminal's side of the shells' split.
    auto *editorSplit = new ShellSplit;
    editorSplit->reset = [this] {
        if (editor_.shown && onEditorFractionChanged)
            onEditorFractionChanged(EditorSplitSizes::resetFraction(editor_.placement));
    };
    editorSplit_ = editorSplit;
    editorSplit_->setChildrenCollapsible(false);
    editorSplit_->addWidget(terminalHolder);
    editorSplit_->setStretchFactor(0, 1);
    editorSplit_->installEventFilter(this);
    connect(editorSplit_, &QSplitter::splitterMoved, this, [this](int position) {
        if (!editor_.shown || !onEditorFractionChanged)
            return;
        // The drag's share at once, within the minimums; the workspace keeps it in its range.
        editor_.fraction = EditorSplitSizes::fractionOf(position, editorSplitLength());
        applyEditorSizes();
        onEditorFractionChanged(editor_.fraction);
    });
    split_->addWidget(editorSplit_);
    split_->setStretchFactor(0, 1);
    split_->installEventFilter(this);
    connect(split_, &QSplitter::splitterMoved, this, [this] {
        if (!shell_.shown || !onShellFractionChanged)
            return;
        const QList<int> sizes = split_->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        onShellFractionChanged(ShellPanePresentation::fractionOf(sizes.value(1), total));
    });
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(0);
    columnLayout_->addWidget(split_, 1);
    sessionLayout_->addWidget(sessionColumn_, 1);
    stack_->addWidget(empty_);
    stack_->addWidget(sessionPage_);
    stack_->addWidget(blank_);
    showEmpty(WorkspacePresentation::emptyAdvice(false, false));
}

void WorkspaceView::showEmpty(const std::string &advice) {
    empty_->set("terminal", WorkspacePresentation::emptyTitle, advice);
    leaveOverview();
    wantsSession_ = false;
    showPage();
}

WorkspaceView::~WorkspaceView() {
    // A closing window would delete the terminal it shows with its other children; the
    // terminal's run still has its output to show in the next window.
    releaseContent();
    if (overview_)
        releaseOverview(*overview_);
}

void WorkspaceView::release(QWidget &content) {
    // Hidden with the keyboard, the terminal would hand it to the next widget of the focus chain
    // (the sidebar's fold button), where typed keys reach no program: the window holds it
    // instead, for the terminal that comes next.
    QWidget *holder = QApplication::focusWidget();
    if (holder && content.window() == window() &&
        (holder == &content || content.isAncestorOf(holder)))
        window()->setFocus(Qt::OtherFocusReason);
    content.removeEventFilter(this);
    // Terminal views belong to the runner, which keeps them across windows.
    terminalArea_->removeWidget(&content);
    content.hide();
    content.setParent(nullptr);
}

void WorkspaceView::releaseContent() {
    if (!content_)
        return;
    release(*content_);
    content_ = nullptr;
}

void WorkspaceView::releaseOverview(QWidget &grid) {
    layers_->removeWidget(&grid);
    grid.hide();
    grid.setParent(nullptr);
}

void WorkspaceView::leaveOverview() {
    if (!overview_)
        return;
    QWidget &grid = *std::exchange(overview_, nullptr);
    overviewFade_->out(grid, overviewFadeMilliseconds_);
    releaseOverview(grid);
}

void WorkspaceView::showOverview(QWidget *grid, int fadeMilliseconds, bool fadesIn) {
    overviewFadeMilliseconds_ = fadeMilliseconds;
    if (grid != overview_) {
        if (overview_)
            releaseOverview(*overview_);
        overview_ = grid;
        layers_->addWidget(grid);
        layers_->setCurrentWidget(grid);
        grid->show();
        if (fadesIn)
            overviewFade_->in(*grid, fadeMilliseconds);
        else
            overviewFade_->stop();
    }
    // The session goes at once: the grid fades in over the layout it ends in.
    releaseContent();
    wantsSession_ = false;
    showPage();
}

void WorkspaceView::showSession(QWidget *content) {
    leaveOverview();
    if (content != content_) {
        releaseContent();
        content_ = content;
        if (content_) {
            content_->installEventFilter(this);
            terminalArea_->addWidget(content_, 0, 0);
            content_->show();
            content_->lower();
        }
    }
    wantsSession_ = true;
    showPage();
}

void WorkspaceView::showPage() {
    // The stand-in takes the terminal's place in the session column, so that the file panel,
    // the editor and the shells stand beside a preview as they do beside a terminal.
    const bool standsIn = !wantsSession_ && standIn_ && !overview_;
    if (standIn_)
        standIn_->setVisible(standsIn);
    // A terminal the runner has since moved into another window is not this view's to touch.
    if (content_ && content_->parentWidget() == terminalArea_->parentWidget())
        content_->setVisible(!standsIn);
    if (overview_)
        stack_->setCurrentWidget(blank_);
    else
        stack_->setCurrentWidget(wantsSession_ || standsIn ? sessionPage_ : empty_);
}

void WorkspaceView::setTopRow(QWidget *row) {
    delete topRow_;
    topRow_ = row;
    if (topRow_)
        column_->insertWidget(0, topRow_);
    setTopRowShown(topRowShown_);
}

void WorkspaceView::setTopRowShown(bool shown) {
    topRowShown_ = shown;
    // Absent rather than empty: without tabs the row takes no room.
    if (topRow_)
        topRow_->setVisible(shown);
    topDivider_->setVisible(shown && topRow_);
}

void WorkspaceView::setBanner(QWidget *banner) {
    sessionLayout_->insertWidget(0, banner);
}

void WorkspaceView::setFooter(QWidget *footer) {
    // In the session's page, so that it comes and goes with the session in the same frame. Its
    // items never widen the column: the panel and the split keep the widths they are given.
    footer->setSizePolicy(QSizePolicy::Ignored, footer->sizePolicy().verticalPolicy());
    columnLayout_->addWidget(divider());
    columnLayout_->addWidget(footer);
}

void WorkspaceView::setSessionOverlay(QWidget *overlay) {
    terminalArea_->addWidget(overlay, 0, 0);
    overlay->raise();
}

void WorkspaceView::setStandIn(QWidget *standIn) {
    if (standIn == standIn_) {
        showPage();
        return;
    }
    if (standIn_) {
        terminalArea_->removeWidget(standIn_);
        standIn_->hide();
    }
    standIn_ = standIn;
    if (standIn_)
        terminalArea_->addWidget(standIn_, 0, 0);
    showPage();
}

void WorkspaceView::setSidePane(QSplitter &split, SidePane &side, QWidget *pane) {
    replacePane(split, side.widget, pane);
    showSidePane(split, side, side.shown, side.placement, side.fraction);
}

void WorkspaceView::showSidePane(QSplitter &split, SidePane &side, bool shown,
                                 WorkspacePlacement placement, double fraction) {
    side.shown = shown && side.widget;
    side.placement = placement;
    side.fraction = fraction;
    placePane(split, side.widget, side.shown, placement);
}

void WorkspaceView::setShellPane(QWidget *pane) {
    setSidePane(*split_, shell_, pane);
    applyShellSizes();
}

void WorkspaceView::showShellPane(bool shown, WorkspacePlacement placement, double fraction) {
    showSidePane(*split_, shell_, shown, placement, fraction);
    applyShellSizes();
}

bool WorkspaceView::showsShellPane() const {
    return shell_.shown;
}

void WorkspaceView::applyShellSizes() {
    if (!shell_.shown)
        return;
    const bool beside = shell_.placement == WorkspacePlacement::beside;
    const int total = (beside ? split_->width() : split_->height()) - split_->handleWidth();
    const auto sizes = ShellPanePresentation::splitSizes(total, shell_.placement, shell_.fraction);
    split_->setSizes({sizes.terminal, sizes.pane});
}

void WorkspaceView::setEditorPane(QWidget *pane) {
    setSidePane(*editorSplit_, editor_, pane);
    applyEditorSizes();
}

void WorkspaceView::showEditorPane(bool shown, WorkspacePlacement placement, double fraction) {
    showSidePane(*editorSplit_, editor_, shown, placement, fraction);
    applyEditorSizes();
}

int WorkspaceView::editorSplitLength() const {
    return editor_.placement == WorkspacePlacement::beside ? editorSplit_->width()
                                                           : editorSplit_->height();
}

void WorkspaceView::applyEditorSizes() {
    if (!editor_.shown)
        return;
    const int total = editorSplitLength();
    const int pane = EditorSplitSizes::editorLength(total, editor_.placement, editor_.fraction);
    editorSplit_->setSizes({std::max(total - pane - editorSplit_->handleWidth(), 0), pane});
}

bool WorkspaceView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == content_ && event->type() == QEvent::Show && onSessionShown)
        onSessionShown();
    if (watched == split_ && event->type() == QEvent::Resize)
        applyShellSizes();
    if (watched == editorSplit_ && event->type() == QEvent::Resize)
        applyEditorSizes();
    if (watched == panelSplit_ && event->type() == QEvent::Resize)
        applyPanelWidth();
    return QWidget::eventFilter(watched, event);
}

bool WorkspaceView::showsStandIn() const {
    return stack_->currentWidget() == sessionPage_ && standIn_ && !wantsSession_;
}

bool WorkspaceView::showsTopRow() const {
    return topRowShown_ && topRow_;
}

void WorkspaceView::setFilePanel(QWidget *panel) {
    if (!panelSplit_) {
        // The panel and the session column share one split, the panel on the left, reaching
        // down beside the column's footer.
        auto *panelSplit = new ShellSplit;
        panelSplit->setOrientation(Qt::Horizontal);
        panelSplit->reset = [this] {
            if (filePanel_ && filePanel_->isVisible() && onFilePanelWidthReset)
                onFilePanelWidthReset();
        };
        panelSplit_ = panelSplit;
        panelSplit_->setChildrenCollapsible(false);
        panelSplit_->installEventFilter(this);
        const int at = sessionLayout_->indexOf(sessionColumn_);
        sessionLayout_->removeWidget(sessionColumn_);
        panelSplit_->addWidget(sessionColumn_);
        sessionLayout_->insertWidget(at, panelSplit_, 1);
        connect(panelSplit_, &QSplitter::splitterMoved, this, [this](int position) {
            if (!filePanel_ || !filePanel_->isVisible() || !onFilePanelWidthChanged)
                return;
            onFilePanelWidthChanged(position, panelSplit_->width());
            // Back to the width the workspace lays out, where the drag went past its bounds.
            applyPanelWidth();
        });
    }
    delete filePanel_;
    filePanel_ = panel;
    panelSplit_->insertWidget(0, filePanel_);
    panelSplit_->setStretchFactor(0, 0);
    panelSplit_->setStretchFactor(1, 1);
    filePanel_->hide();
}

void WorkspaceView::showFilePanel(bool shown, std::function<double(double)> widthIn) {
    if (!filePanel_)
        return;
    panelWidthIn_ = std::move(widthIn);
    filePanel_->setVisible(shown);
    applyPanelWidth();
}

void WorkspaceView::applyPanelWidth() {
    if (!filePanel_ || filePanel_->isHidden() || !panelWidthIn_)
        return;
    // Before the first layout the workspace has no width yet: the stored width stands.
    const bool laidOut = panelSplit_->testAttribute(Qt::WA_Resized) || panelSplit_->isVisible();
    const double workspace =
        laidOut ? panelSplit_->width() : std::numeric_limits<double>::infinity();
    const int total = panelSplit_->width();
    const int panel = static_cast<int>(panelWidthIn_(workspace));
    if (panelSplit_->sizes().value(0) != panel)
        panelSplit_->setSizes({panel, std::max(total - panel - panelSplit_->handleWidth(), 1)});
}

} // namespace corvane::ui
