#include "CorvaneUI/Views/Projects/ProjectNoticeBar.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/CutLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace corvane::ui {

ProjectNoticeBar::ProjectNoticeBar(QWidget *parent)
    : QFrame(parent), text_(new CutLabel(maxLines)), show_(new QPushButton),
      undo_(new QPushButton) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    QFont caption = text_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    text_->setFont(caption);
    // Three lines at most, the third cut at its end, and the bar as tall as the lines shown: a
    // height cap on a wrapped label cut the lines past it through their letters.
    row->addWidget(text_, 1);
    row->addSpacing(4);
    // Small push buttons: the text keeps most of the sidebar's width.
    show_->setText(QStringLiteral("Show"));
    undo_->setText(QStringLiteral("Undo"));
    for (QPushButton *button : {show_, undo_}) {
        button->setFont(caption);
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::TabFocus);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    connect(show_, &QPushButton::clicked, this, [this] {
        if (notice_ && onShow)
            onShow(*notice_);
    });
    connect(undo_, &QPushButton::clicked, this, [this] {
        if (notice_ && onUndo)
            onUndo(*notice_);
    });
}

void ProjectNoticeBar::present(const ProjectNotice &notice) {
    notice_ = notice;
    text_->setFullText(toQString(notice.text));
    show_->setVisible(notice.show.has_value());
    setAccessibleName(toQString(notice.text));
}

void ProjectNoticeBar::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    QColor tint = Colors::quaternaryText(palette());
    tint.setAlphaF(tint.alphaF() * 0.5f);
    painter.fillRect(rect(), tint);
    QFrame::paintEvent(event);
}

} // namespace corvane::ui
