#include "CorvaneUI/Views/Projects/ProjectNoticeBar.h"

#include "CorvaneUI/Kit/QtText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace corvane::ui {

ProjectNoticeBar::ProjectNoticeBar(QWidget *parent)
    : QFrame(parent), text_(new QLabel), show_(new QPushButton(QStringLiteral("Show"))),
      undo_(new QPushButton(QStringLiteral("Undo"))) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    QFont caption = text_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    text_->setFont(caption);
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);
    // Three lines at most; the rest is cut.
    text_->setMaximumHeight(QFontMetrics(caption).lineSpacing() * maxLines);
    row->addWidget(text_, 1, Qt::AlignVCenter | Qt::AlignLeft);
    row->addSpacing(4);
    for (QPushButton *button : {show_, undo_}) {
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
    text_->setText(toQString(notice.text));
    show_->setVisible(notice.show.has_value());
    setAccessibleName(toQString(notice.text));
}

void ProjectNoticeBar::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    QColor tint = palette().color(QPalette::WindowText);
    tint.setAlphaF(0.1 * 0.5);
    painter.fillRect(rect(), tint);
    QFrame::paintEvent(event);
}

} // namespace corvane::ui
