/*
 * Asks about sharing usage details in a window-modal dialog, with UsageQuestion holding the state.
 * attach() tells the question that the window has appeared and binds a closure that opens the
 * dialog while the question is up for that window and removes it when it no longer is. The answer
 * buttons and reject() pass an answer to the question and do not close the dialog themselves.
 */
#include "CorvaneUI/Views/Settings/UsageQuestionSheet.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Usage/UsageQuestion.h"
#include "CorvaneUI/Views/Common/AppIcon.h"
#include "CorvaneUI/Views/Settings/SettingsForm.h"
#include "CorvaneUI/Views/Settings/WhatIsSentView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane::ui {

UsageQuestionView::UsageQuestionView(UsageQuestion &question, QWidget *parent)
    : QDialog(parent), question_(question) {
    setObjectName(QStringLiteral("usageQuestion"));
    setWindowTitle(QStringLiteral("Share usage details?"));
    setFixedWidth(500);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);
    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    auto *icon = new QLabel(this);
    icon->setPixmap(AppIcon::make().pixmap(56, 56));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(SettingsForm::heading(this, "Share usage details?"));
    QLabel *body = SettingsForm::text(
        this, "Once a week, with the update check, Corvane can send which features you used, how "
              "much, your CLI versions and the month you installed it. Never your sessions, "
              "files, names or paths, and nothing that tells your computer from another. You can "
              "change this in Settings › General.");
    body->setWordWrap(true);
    texts->addWidget(body);
    top->addLayout(texts, 1);
    column->addLayout(top);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *show = new QPushButton(QStringLiteral("Show What Is Sent…"), this);
    auto *dont = new QPushButton(QStringLiteral("Don’t Share"), this);
    auto *share = new QPushButton(QStringLiteral("Share"), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return would then
    // press one; this keeps a stray Return from answering.
    for (QPushButton *button : {show, dont, share})
        button->setAutoDefault(false);
    buttons->addWidget(show);
    buttons->addStretch();
    buttons->addWidget(dont);
    buttons->addWidget(share);
    column->addLayout(buttons);
    connect(show, &QPushButton::clicked, this,
            [this] { WhatIsSentView::open(question_.updates(), question_.usage(), this); });
    connect(dont, &QPushButton::clicked, this, [this] { question_.answer(false); });
    connect(share, &QPushButton::clicked, this, [this] { question_.answer(true); });
}

// Escape and the window's close button both answer "Don’t Share".
void UsageQuestionView::reject() {
    // QDialog::reject() is not called, so the dialog stays until the closure in attach() finds the
    // question no longer up.
    question_.answer(false);
}

void UsageQuestionView::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!question_.hasGoneUp())
        question_.setHasGoneUp();
}

void UsageQuestionSheet::attach(QWidget &window, UsageQuestion &question, WindowID identity) {
    QPointer<UsageQuestion> model(&question);
    QPointer<QWidget> over(&window);
    // Asked once the window is on screen, after the turn that shows it.
    QTimer::singleShot(0, &window, [model, identity] {
        if (model)
            model->windowAppeared(identity);
    });
    // The open dialog has to be remembered from one run of the closure to the next, so it sits in
    // a shared holder that copies of the closure have in common. The QPointer inside turns null if
    // the dialog is deleted elsewhere, for example together with its window.
    auto sheet = std::make_shared<QPointer<UsageQuestionView>>();
    LiveUpdate::bind(&window, [model, over, identity, sheet] {
        if (!model || !over)
            return;
        // Acts only when the question and the screen differ, so repeated runs neither open a
        // second dialog nor remove one twice. Removal uses deleteLater() because the answer may
        // come from the dialog's own button, whose click handler can still be running.
        const bool up = model->isUp(identity);
        if (up && !*sheet) {
            auto *view = new UsageQuestionView(*model, over);
            view->setAttribute(Qt::WA_DeleteOnClose);
            view->setWindowModality(Qt::WindowModal);
            *sheet = view;
            view->open();
        } else if (!up && *sheet) {
            (*sheet)->hide();
            (*sheet)->deleteLater();
            *sheet = nullptr;
        }
    });
}

} // namespace corvane::ui
