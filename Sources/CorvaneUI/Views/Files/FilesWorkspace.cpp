/*
 * Lays out a horizontal splitter with the file panel, once one is set, on the left and a column on
 * the right, where the editor split stands above an optional footer. The panel's width is not
 * stored here: showFilePanel receives a function from workspace width to panel width, and
 * applyPanelWidth asks it again on showing, on resizing and after a drag. Drags and double-clicks
 * are reported through the public callbacks, and a new width takes effect when that function next
 * answers with it.
 */
#include "CorvaneUI/Views/Files/FilesWorkspace.h"

#include "CorvaneUI/Views/Common/Divider.h"
#include "CorvaneUI/Views/Files/EditorSplit.h"
#include "CorvaneUI/Views/Files/SplitHandle.h"

#include <QEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace corvane::ui {

namespace {

// The panel's split: a double-click on its handle asks for the default width.
class PanelSplit : public QSplitter {
public:
    // Read at the click, not when the handle is made, so it can be assigned after construction.
    std::function<void()> reset;

protected:
    QSplitterHandle *createHandle() override {
        return new SplitHandle(orientation(), this, [this] {
            if (reset)
                reset();
        });
    }
};

} // namespace

FilesWorkspace::FilesWorkspace(QWidget *terminal, QWidget *parent)
    : QWidget(parent), column_(new QWidget), columnLayout_(new QVBoxLayout(column_)),
      editorSplit_(new EditorSplit(editorMinimumWidth, editorResetFraction)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *panelSplit = new PanelSplit;
    panelSplit->setOrientation(Qt::Horizontal);
    panelSplit->reset = [this] {
        if (filePanel_ && filePanel_->isVisible() && onFilePanelWidthReset)
            onFilePanelWidthReset();
    };
    panelSplit_ = panelSplit;
    panelSplit_->setChildrenCollapsible(false);
    panelSplit_->installEventFilter(this);
    // QSplitter emits this for handle moves but not for setSizes, so the applyPanelWidth call in
    // the handler does not trigger it again.
    connect(panelSplit_, &QSplitter::splitterMoved, this, [this](int position) {
        if (!filePanel_ || !filePanel_->isVisible() || !onFilePanelWidthChanged)
            return;
        onFilePanelWidthChanged(position, panelSplit_->width());
        // Back to the width the workspace lays out, where the drag went past its bounds.
        applyPanelWidth();
    });
    layout->addWidget(panelSplit_);
    editorSplit_->setPrimary(terminal);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(0);
    columnLayout_->addWidget(editorSplit_, 1);
    panelSplit_->addWidget(column_);
    // The column is index 0 only until setFilePanel inserts the panel before it, which is why the
    // factors are set again there.
    panelSplit_->setStretchFactor(0, 1);
}

void FilesWorkspace::setFooter(QWidget *footer) {
    // Its items never widen the column: the panel and the split keep the widths they are given.
    footer->setSizePolicy(QSizePolicy::Ignored, footer->sizePolicy().verticalPolicy());
    columnLayout_->addWidget(new Divider);
    columnLayout_->addWidget(footer);
}

void FilesWorkspace::setEditorPane(QWidget *pane) {
    editorSplit_->setSecondary(pane);
}

void FilesWorkspace::showEditorPane(bool shown, WorkspacePlacement placement, double fraction) {
    editorSplit_->place(shown, placement, fraction);
}

void FilesWorkspace::setFilePanel(QWidget *panel) {
    // Deleting the old panel also takes it out of the splitter, leaving the column at index 0 for
    // the new one to go before; on the first call the pointer is null and nothing happens.
    delete filePanel_;
    filePanel_ = panel;
    panelSplit_->insertWidget(0, filePanel_);
    panelSplit_->setStretchFactor(0, 0);
    panelSplit_->setStretchFactor(1, 1);
    filePanel_->hide();
}

void FilesWorkspace::showFilePanel(bool shown, std::function<double(double)> widthIn) {
    if (!filePanel_)
        return;
    panelWidthIn_ = std::move(widthIn);
    filePanel_->setVisible(shown);
    applyPanelWidth();
}

void FilesWorkspace::applyPanelWidth() {
    // isHidden is about the panel's own flag, so the width is applied even while the workspace
    // around it is not on screen yet.
    if (!filePanel_ || filePanel_->isHidden() || !panelWidthIn_)
        return;
    // Before the first layout the workspace has no width yet: the stored width stands.
    const bool laidOut = panelSplit_->testAttribute(Qt::WA_Resized) || panelSplit_->isVisible();
    // The width function must give a finite result for an infinite workspace, since it is cast to
    // int below.
    const double workspace =
        laidOut ? panelSplit_->width() : std::numeric_limits<double>::infinity();
    const int total = panelSplit_->width();
    const int panel = static_cast<int>(panelWidthIn_(workspace));
    // With a total of 1000, a panel of 240 and a handle of 5, the column gets 755; with a total of
    // 200 the remainder would be -45, so it is held at 1.
    if (panelSplit_->sizes().value(0) != panel)
        panelSplit_->setSizes({panel, std::max(total - panel - panelSplit_->handleWidth(), 1)});
}

bool FilesWorkspace::eventFilter(QObject *watched, QEvent *event) {
    if (watched == panelSplit_ && event->type() == QEvent::Resize)
        applyPanelWidth();
    // The event goes on to the splitter, which still has to do its own resize.
    return QWidget::eventFilter(watched, event);
}

} // namespace corvane::ui
