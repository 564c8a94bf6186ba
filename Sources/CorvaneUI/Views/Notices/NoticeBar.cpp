/*
 * Draws a notice strip with a symbol, a message held to a number of lines and optional buttons,
 * and makes two ready arrangements of it. setMessage keeps the full text, and fitMessage works out
 * from it what the label shows, again at each resize, so a widened bar regains words it had cut.
 * Buttons are appended to the same row, so the order of the calls is their order in it.
 */
#include "CorvaneUI/Views/Notices/NoticeBar.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/QtText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>

namespace corvane::ui {

NoticeBar::NoticeBar(const std::string &symbol, int maxLines, QWidget *parent)
    : QWidget(parent), message_(new QLabel), maxLines_(maxLines) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(8);
    auto *mark = new QLabel;
    mark->setPixmap(Icons::named(symbol).pixmap(14, 14));
    mark->setAccessibleName(QString());
    message_->setWordWrap(true);
    message_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    layout->addWidget(mark, 0, Qt::AlignVCenter);
    layout->addWidget(message_, 1);
    layout->addSpacing(4);
}

void NoticeBar::setMessage(const std::string &message) {
    text_ = message;
    // Assistive tools get the whole message even while the label shows a cut one.
    setAccessibleName(toQString(message));
    fitMessage();
}

// The message wraps within its width and is cut after its last allowed line.
void NoticeBar::fitMessage() {
    const QString text = toQString(text_);
    // The floor of 120 pixels keeps the text from being broken into slivers while the label is
    // still very narrow.
    const int width = std::max(message_->contentsRect().width(), 120);
    QTextLayout layout(text, message_->font());
    layout.beginLayout();
    int lines = 0;
    int lastStart = 0;
    bool cut = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // A line past the limit is created only to learn that the text overflows. With a limit of
        // 2, the third line sets cut while lastStart still marks the start of the second.
        if (lines == maxLines_) {
            cut = true;
            break;
        }
        lastStart = line.textStart();
        ++lines;
    }
    layout.endLayout();
    if (!cut) {
        message_->setText(text);
        return;
    }
    // The text before the last allowed line stays whole for the label to wrap; all the rest is
    // elided to the width of one line.
    const QFontMetrics metrics(message_->font());
    message_->setText(text.left(lastStart) +
                      metrics.elidedText(text.mid(lastStart), Qt::ElideRight, width));
}

void NoticeBar::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    fitMessage();
}

QPushButton *NoticeBar::addDismissButton(std::function<void()> dismiss) {
    // The glyph reads the same on every desktop, with or without an icon theme.
    auto *button = new QPushButton(QStringLiteral("✕"));
    button->setFlat(true);
    button->setToolTip(QStringLiteral("Dismiss"));
    button->setAccessibleName(QStringLiteral("Dismiss"));
    // The callback is called untested, so it must hold a function.
    connect(button, &QPushButton::clicked, this, [dismiss = std::move(dismiss)] { dismiss(); });
    layout()->addWidget(button);
    return button;
}

QPushButton *NoticeBar::addButton(const std::string &title, std::function<void()> action) {
    auto *button = new QPushButton(toQString(title));
    QFont small = button->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    button->setFont(small);
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    layout()->addWidget(button);
    return button;
}

void NoticeBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // A faint tint of the text colour darkens a light palette and lightens a dark one.
    QColor ground = palette().color(QPalette::WindowText);
    ground.setAlphaF(0.04);
    painter.fillRect(rect(), ground);
    QColor divider = palette().color(QPalette::Mid);
    painter.fillRect(QRect(0, height() - 1, width(), 1), divider);
}

NoticeBar *makeArrangementNoticeBar(const std::string &message, std::function<void()> dismiss) {
    auto *bar = new NoticeBar("rectangle.split.2x2", 2);
    bar->setMessage(message);
    bar->addDismissButton(std::move(dismiss));
    return bar;
}

NoticeBar *makePhoneConsoleNoticeBar(const std::string &message, bool opensSettings,
                                     std::function<void()> openSettings,
                                     std::function<void()> dismiss) {
    auto *bar = new NoticeBar("laptopcomputer.and.iphone", 3);
    bar->setMessage(message);
    if (opensSettings)
        bar->addButton("Open Settings…", std::move(openSettings));
    // An empty dismiss leaves this button out, whereas openSettings must hold a function whenever
    // opensSettings is true.
    if (dismiss)
        bar->addButton("Got it", std::move(dismiss));
    return bar;
}

} // namespace corvane::ui
