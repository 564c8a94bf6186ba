#include "CorvaneUI/Views/Files/GoToLineField.h"

#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/Icons.h"

#include "CorvaneCore/Files/TextLocation.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace corvane::ui {

GoToLineField::GoToLineField(WorkspaceFiles &files, Announcer announce, QWidget *parent)
    : QWidget(parent), files_(files), announce_(std::move(announce)), field_(new QLineEdit),
      hint_(new QLabel), icon_(new QLabel) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // The controls stand in the middle of all the room they are given.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(inset, 2, inset, 2);
    row->setSpacing(spacing);
    row->addStretch(1);
    icon_->setPixmap(Icons::named("arrow.right.to.line").pixmap(14, 14));
    icon_->setAccessibleName({});
    row->addWidget(icon_);
    field_->setPlaceholderText("Line, or line:column");
    field_->setAccessibleName("Go to line");
    field_->setFixedWidth(150);
    // The small control size: it fits the header it lies over.
    field_->setMaximumHeight(22);
    field_->installEventFilter(this);
    row->addWidget(field_);
    QFont caption = hint_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    hint_->setFont(caption);
    hint_->setForegroundRole(QPalette::PlaceholderText);
    hint_->setToolTip(hint);
    hint_->setAccessibleName(hint);
    hint_->hide();
    row->addWidget(hint_);
    row->addStretch(1);

    connect(field_, &QLineEdit::returnPressed, this, [this] { go(); });
    // Typing takes the hint away at once.
    connect(field_, &QLineEdit::textChanged, this, [this] { hint_->hide(); });
}

bool GoToLineField::showsHint() const {
    return !hint_->isHidden();
}

void GoToLineField::start() {
    field_->clear();
    hint_->hide();
    refocus();
}

void GoToLineField::refocus() {
    field_->setFocus(Qt::OtherFocusReason);
}

void GoToLineField::go() {
    if (const auto location = core::TextLocation::parse(field_->text().toStdString())) {
        files_.finders().goTo(*location);
        return;
    }
    files_.ring();
    if (announce_)
        announce_(hint);
    hint_->show();
    fitHint();
}

// The long hint when it fits beside the symbol and the field in the width offered, else the
// short one.
void GoToLineField::fitHint() {
    const int room =
        width() - 2 * inset - icon_->sizeHint().width() - field_->width() - 2 * spacing;
    const bool fits = hint_->fontMetrics().horizontalAdvance(hint) <= room;
    hint_->setText(fits ? hint : shortHint);
}

void GoToLineField::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (showsHint())
        fitHint();
}

bool GoToLineField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == field_) {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            files_.finders().cancelGoToLine();
            return true;
        }
        // A click elsewhere closes the bar and leaves the keyboard where the user put it.
        if (event->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason &&
            files_.finders().isGoToLineVisible())
            files_.finders().dismissGoToLine();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvane::ui
