/*
 * Builds the widget tree for one start-up menu and wires its controls straight to the console,
 * keeping no object of its own. The menu's kind picks the layout: a single choice gets one button
 * per option and returns early, any other kind gets checkboxes with a confirm and a reject button.
 * All answers pass through one small lambda, which does nothing once the console is gone. Ticks
 * live in a set shared by the box handlers and the confirm handler, so they last as long as those
 * connections do.
 */
#include "CorvaneUI/Views/Settings/PhoneConsoleQuestionView.h"

#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Phone/PhoneConsole.h"
#include "CorvaneUI/Views/Common/TextStyle.h"
#include "CorvaneUI/Views/Settings/SettingsForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <set>

namespace corvane::ui {

namespace {

// A button of the small control size: its words a step under the body's, and so its height.
QPushButton *smallButton(const std::string &title, QWidget *parent) {
    auto *button = new QPushButton(toQString(title), parent);
    button->setFont(TextStyle::caption(parent->font()));
    return button;
}

} // namespace

QWidget *PhoneConsoleQuestionView::make(PhoneConsole &phone, const core::StartupMenu &menu,
                                        QWidget *parent) {
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("phoneQuestion"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QLabel *asks = SettingsForm::text(view, "Claude Code asks, before the console can start:");
    asks->setFont(TextStyle::callout(view->font()));
    column->addWidget(asks);
    auto *words = SettingsForm::text(view, menu.words);
    words->setObjectName(QStringLiteral("phoneQuestionWords"));
    words->setWordWrap(true);
    // Menu words are shown literally; with automatic format detection, text that looks like HTML
    // would be rendered as markup.
    words->setTextFormat(Qt::PlainText);
    QFont medium = TextStyle::callout(view->font());
    medium.setWeight(QFont::Medium);
    words->setFont(medium);
    column->addWidget(words);

    // The view may outlive the console, so the handlers hold a guarded pointer and test it on each
    // click.
    QPointer<PhoneConsole> console(&phone);
    const auto answer = [console](PhoneConsole::OwnAnswer given) {
        if (console)
            console->answerOwnQuestion(std::move(given));
    };

    // One answer under another, each at its own width, as the column's other items.
    if (menu.kind == core::StartupMenu::Kind::singleChoice) {
        for (const auto &option : menu.options) {
            QPushButton *button = smallButton(option.label, view);
            button->setObjectName(toQString("choice:" + option.label));
            // The handler runs long after this loop, when the menu passed in may be gone, so it
            // captures its own copy of the label.
            const std::string label = option.label;
            QObject::connect(button, &QPushButton::clicked, view,
                             [answer, label] { answer(PhoneConsole::OwnAnswer::choose(label)); });
            column->addWidget(button, 0, Qt::AlignLeft);
        }
        return view;
    }

    // The ticks as the screen shows them; changed by the boxes, read by the confirming button.
    auto ticked = std::make_shared<std::set<std::string>>();
    for (const auto &option : menu.options) {
        auto *box = new QCheckBox(toQString(option.label), view);
        box->setObjectName(toQString("box:" + option.label));
        // An option without a tick state counts as unticked. With A ticked, B unticked and C
        // without a state, the set starts as {A}.
        const bool on = option.ticked.value_or(false);
        box->setChecked(on);
        // The box is set before its toggled signal is connected, so the handler never sees the
        // initial tick and the set has to be seeded here.
        if (on)
            ticked->insert(option.label);
        const std::string label = option.label;
        QObject::connect(box, &QCheckBox::toggled, view, [ticked, label](bool checked) {
            if (checked)
                ticked->insert(label);
            else
                ticked->erase(label);
        });
        column->addWidget(box);
    }
    auto *actions = new QHBoxLayout;
    QPushButton *confirm =
        smallButton(menu.confirmation ? menu.confirmation->label : std::string("Confirm"), view);
    confirm->setObjectName(QStringLiteral("phoneQuestionConfirm"));
    // The set is read at the click, not when the handler is made, so it holds each change up to
    // then; it may be empty.
    QObject::connect(confirm, &QPushButton::clicked, view,
                     [answer, ticked] { answer(PhoneConsole::OwnAnswer::tick(*ticked)); });
    QPushButton *reject = smallButton("Reject All", view);
    reject->setObjectName(QStringLiteral("phoneQuestionRejectAll"));
    QObject::connect(reject, &QPushButton::clicked, view,
                     [answer] { answer(PhoneConsole::OwnAnswer::rejectAll()); });
    actions->addWidget(confirm);
    actions->addWidget(reject);
    actions->addStretch();
    column->addLayout(actions);
    return view;
}

} // namespace corvane::ui
