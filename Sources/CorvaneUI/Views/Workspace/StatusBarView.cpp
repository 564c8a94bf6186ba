#include "CorvaneUI/Views/Workspace/StatusBarView.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/MachineIcon.h"
#include "CorvaneUI/Views/Sidebar/MachineGitSegment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace corvane::ui {

namespace {

// The space above and below the items, and the size of the agent's mark.
constexpr int barPadding = 4;
constexpr int agentMarkSize = 12;

} // namespace

StatusBarView::StatusBarView(QWidget *parent)
    : QWidget(parent), machine_(new QLabel), folder_(new ElidedLabel(Qt::ElideLeft)),
      git_(new MachineGitSegmentView), missing_(new QLabel), runStateMark_(new QLabel),
      runState_(new QLabel), cost_(new QLabel), agentMark_(new QLabel), agent_(new QLabel) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, barPadding, 10, barPadding);
    layout->setSpacing(10);
    // Whole while the bar has room for it, else cut at its head: the other items keep theirs.
    folder_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    missing_->setText(QStringLiteral("Folder missing"));
    missing_->setStyleSheet(QStringLiteral("color: #D9822B"));
    auto *folderBox = new QHBoxLayout;
    folderBox->setSpacing(4);
    folderBox->addWidget(machine_);
    folderBox->addWidget(folder_);
    layout->addLayout(folderBox);
    layout->addWidget(git_);
    afterGit_ = new QHBoxLayout;
    afterGit_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(afterGit_);
    layout->addStretch(1);
    // The notes stand in a fixed order whoever places them first.
    for (QHBoxLayout *&slot : notes_) {
        slot = new QHBoxLayout;
        slot->setContentsMargins(0, 0, 0, 0);
        layout->addLayout(slot);
    }
    layout->addWidget(missing_);
    auto *runBox = new QHBoxLayout;
    runBox->setSpacing(3);
    runBox->addWidget(runStateMark_);
    runBox->addWidget(runState_);
    layout->addLayout(runBox);
    QFont digits = cost_->font();
    digits.setFamily(QStringLiteral("monospace"));
    digits.setStyleHint(QFont::Monospace);
    cost_->setFont(digits);
    layout->addWidget(cost_);
    auto *agentBox = new QHBoxLayout;
    agentBox->setSpacing(4);
    agentBox->addWidget(agentMark_);
    agentBox->addWidget(agent_);
    layout->addLayout(agentBox);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.9);
    setFont(caption);
    present(std::nullopt);
    holdHeight();
}

void StatusBarView::holdHeight() {
    const int line = std::max(fontMetrics().height(), agentMarkSize);
    for (QWidget *item : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        item->setMaximumHeight(line);
    setFixedHeight(line + 2 * barPadding);
}

void StatusBarView::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        holdHeight();
    // The marks and the run state are tinted from the palette: the next items are drawn afresh.
    if (event->type() == QEvent::PaletteChange)
        presented_ = false;
}

void StatusBarView::present(const std::optional<StatusBarItems> &items) {
    // The window presents the bar again whenever anything it reads changes. Set anew, the marks'
    // pictures would have the bar laid out and painted again, a frame after the one it changed in.
    if (presented_ && items == shown_)
        return;
    presented_ = true;
    shown_ = items;
    const StatusBarItems shown = items.value_or(StatusBarItems{});
    folder_->setFullText(toQString(shown.folder));
    folder_->setToolTip(toQString(shown.folderHelp));
    folder_->setVisible(!shown.folder.empty());
    machine_->setVisible(shown.machine && !shown.folder.empty());
    if (shown.machine)
        machine_->setPixmap(MachineIcon::pixmap(*shown.machine, 10, palette()));
    machine_->setToolTip(folder_->toolTip());
    if (!items)
        git_->show(MachineGitSegment{});
    missing_->setVisible(shown.folderMissing);
    renderRunState(shown);
    cost_->setText(toQString(shown.cost));
    cost_->setToolTip(toQString(shown.costHelp));
    cost_->setVisible(!shown.cost.empty());
    agent_->setText(toQString(shown.agent));
    agent_->setVisible(items.has_value());
    agentMark_->setPixmap(Icons::agentMark(shown.provider).pixmap(agentMarkSize, agentMarkSize));
    agentMark_->setVisible(items.has_value());
}

void StatusBarView::renderRunState(const StatusBarItems &shown) {
    runState_->setVisible(shown.run.has_value());
    runStateMark_->setVisible(shown.run.has_value());
    if (!shown.run)
        return;
    const StatusRunState &run = *shown.run;
    const QColor color = resolve(run.color, palette());
    QPalette tinted = runState_->palette();
    tinted.setColor(QPalette::WindowText, color);
    runState_->setPalette(tinted);
    runState_->setText(toQString(run.title));
    runState_->setToolTip(toQString(run.help));
    runStateMark_->setToolTip(toQString(run.help));
    runStateMark_->setPixmap(Icons::tinted(run.symbol, 10, color));
}

void StatusBarView::addAfterGit(QWidget *item) {
    afterGit_->addWidget(item);
    holdHeight();
}

void StatusBarView::placeNote(Note note, QWidget *item) {
    notes_[static_cast<std::size_t>(note)]->addWidget(item);
    holdHeight();
}

} // namespace corvane::ui
