#include "CorvaneUI/Views/Workspace/StatusBarView.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Sidebar/MachineGitSegment.h"

#include <QHBoxLayout>
#include <QLabel>

namespace corvane::ui {

StatusBarView::StatusBarView(QWidget *parent)
    : QWidget(parent), folder_(new QLabel), git_(new MachineGitSegmentView), missing_(new QLabel),
      runState_(new QLabel), agentMark_(new QLabel), agent_(new QLabel) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 2, 10, 2);
    layout->setSpacing(10);
    folder_->setTextFormat(Qt::PlainText);
    missing_->setText(QStringLiteral("Folder missing"));
    missing_->setStyleSheet(QStringLiteral("color: #D9822B"));
    layout->addWidget(folder_);
    layout->addWidget(git_);
    layout->addStretch(1);
    notes_ = new QHBoxLayout;
    notes_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(notes_);
    layout->addWidget(missing_);
    layout->addWidget(runState_);
    auto *agentBox = new QHBoxLayout;
    agentBox->setSpacing(4);
    agentBox->addWidget(agentMark_);
    agentBox->addWidget(agent_);
    layout->addLayout(agentBox);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.9);
    setFont(caption);
    present(std::nullopt);
}

void StatusBarView::present(const std::optional<StatusBarItems> &items) {
    const StatusBarItems shown = items.value_or(StatusBarItems{});
    folder_->setText(toQString(shown.folder));
    folder_->setToolTip(toQString(shown.folderHelp));
    folder_->setVisible(!shown.folder.empty());
    if (!items)
        git_->show(MachineGitSegment{});
    missing_->setVisible(shown.folderMissing);
    runState_->setText(shown.runState.empty() ? QString()
                                              : QStringLiteral("● ") + toQString(shown.runState));
    runState_->setVisible(!shown.runState.empty());
    agent_->setText(toQString(shown.agent));
    agent_->setVisible(items.has_value());
    agentMark_->setPixmap(Icons::agentMark(shown.provider).pixmap(12, 12));
    agentMark_->setVisible(items.has_value());
}

QString StatusBarView::text() const {
    QStringList parts;
    if (!folder_->isHidden())
        parts << folder_->text();
    if (!git_->isHidden())
        parts << git_->title()->text();
    for (const QLabel *label : {missing_, runState_, agent_})
        if (!label->isHidden())
            parts << label->text();
    return parts.join(QStringLiteral(" | "));
}

void StatusBarView::addNoteItem(QWidget *item) {
    notes_->addWidget(item);
}

} // namespace corvane::ui
