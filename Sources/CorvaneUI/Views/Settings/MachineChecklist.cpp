/*
 * Draws a checklist as a grid of three columns: a mark, a title and a text. Each call of present()
 * throws the old rows away and builds new ones, so the caller passes the whole content every time
 * and nothing is carried over. A check is first worded by MachineWording, then its verdict is
 * adjusted for a check that has ended or waits for a sign-in, and only then is its mark drawn.
 */
#include "CorvaneUI/Views/Settings/MachineChecklist.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/BusySpinner.h"
#include "CorvaneUI/Views/Common/TextStyle.h"
#include "CorvaneUI/Views/Settings/SettingsForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// Answers a new widget owned by `parent`. Each glyph also gets an accessible name, since the
// symbol and its colour alone would tell a screen reader little.
QWidget *verdictMark(MachineWording::Verdict verdict, QWidget *parent) {
    using V = MachineWording::Verdict;
    if (verdict == V::pending) {
        // As wide as the marks of the lines done.
        auto *busy = new BusySpinner(QStringLiteral("Checking"), parent);
        busy->setFixedSize(14, 14);
        return busy;
    }
    auto *label = new QLabel(parent);
    label->setFont(TextStyle::callout(label->font()));
    label->setFixedWidth(14);
    label->setAlignment(Qt::AlignCenter);
    // A copy of the label's palette: changes to it show only once it is set back at the end.
    QPalette palette = label->palette();
    switch (verdict) {
    case V::passed:
        label->setText(QStringLiteral("✔"));
        label->setAccessibleName(QStringLiteral("Passed"));
        palette.setColor(QPalette::WindowText, QColor(0x34, 0xC7, 0x59));
        break;
    case V::caution:
        label->setText(QStringLiteral("⚠"));
        label->setAccessibleName(QStringLiteral("Note"));
        palette.setColor(QPalette::WindowText, SettingsForm::orange());
        break;
    case V::notRun:
        label->setText(QStringLiteral("–"));
        label->setAccessibleName(QStringLiteral("Not run"));
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        break;
    case V::waiting:
        // Still, not busy: nothing happens until the person has signed in.
        label->setText(QStringLiteral("⋯"));
        label->setAccessibleName(QStringLiteral("Waiting"));
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        break;
    case V::failed:
    // A pending verdict has already returned with the spinner above, so only a failed one takes
    // this branch.
    case V::pending:
        label->setText(QStringLiteral("✖"));
        label->setAccessibleName(QStringLiteral("Failed"));
        palette.setColor(QPalette::WindowText, QColor(0xFF, 0x3B, 0x30));
        break;
    }
    label->setPalette(palette);
    return label;
}

} // namespace

MachineChecklist::MachineChecklist(QWidget *parent)
    : QWidget(parent), grid_(new QGridLayout(this)) {
    setObjectName(QStringLiteral("machineChecklist"));
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(10);
    grid_->setVerticalSpacing(6);
    // The text column takes all the spare width; the mark and the title keep the width they need.
    grid_->setColumnStretch(2, 1);
}

void MachineChecklist::present(const Content &content) {
    // takeAt hands over the layout item but does not delete the widget in it, so both are deleted
    // here. A cell takes its inner layout and labels with it.
    while (QLayoutItem *item = grid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int row = 0;
    for (const auto &check : content.checks) {
        auto worded = MachineWording::line(check, content.name, content.addedAs, content.home);
        // Settles what a line without a result says. With `checking` false it reads as not run;
        // with `checking` true and a sign-in sentence it reads as waiting; with `checking` true
        // and no sentence it stays pending and gets the spinner.
        if (worded.verdict == MachineWording::Verdict::pending)
            worded = !content.checking    ? MachineWording::notRun()
                     : content.signInLine ? MachineWording::waitingForSignIn()
                                          : worded;
        const bool asksSignIn =
            check.item() == core::MachineCheck::Item::reachable && content.signInLine;
        // Comes after the step above so that it wins: a pending reachability line is first turned
        // into waiting and then into caution, while the other pending lines stay waiting. The
        // row's worded text is not used, as the sign-in sentence takes its place.
        if (asksSignIn)
            worded.verdict = MachineWording::Verdict::caution;
        grid_->addWidget(verdictMark(worded.verdict, this), row, 0,
                         Qt::AlignTop | Qt::AlignHCenter);
        QLabel *title = SettingsForm::note(this, MachineWording::title(check.item()));
        title->setWordWrap(false);
        grid_->addWidget(title, row, 1, Qt::AlignTop);
        if (asksSignIn) {
            auto *cell = new QWidget(this);
            auto *stack = new QVBoxLayout(cell);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(6);
            QLabel *sentence = SettingsForm::callout(cell, *content.signInLine);
            sentence->setWordWrap(true);
            sentence->setTextInteractionFlags(Qt::TextSelectableByMouse);
            stack->addWidget(sentence);
            // An empty function leaves the sentence without a button.
            if (content.signIn) {
                auto *button = new QPushButton(QStringLiteral("Sign In…"), cell);
                connect(button, &QPushButton::clicked, this, content.signIn);
                stack->addWidget(button, 0, Qt::AlignLeft);
            }
            grid_->addWidget(cell, row, 2);
        } else {
            // Lines that have nothing to report yet are set as notes, so that the lines with a
            // result stand out.
            const bool quiet = worded.verdict == MachineWording::Verdict::notRun ||
                               worded.verdict == MachineWording::Verdict::waiting;
            QLabel *text = quiet ? SettingsForm::note(this, worded.text)
                                 : SettingsForm::callout(this, worded.text);
            text->setWordWrap(true);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            if (worded.detail.empty()) {
                grid_->addWidget(text, row, 2, Qt::AlignTop);
            } else {
                auto *cell = new QWidget(this);
                auto *stack = new QVBoxLayout(cell);
                stack->setContentsMargins(0, 0, 0, 0);
                stack->setSpacing(2);
                // The label was made as a child of the checklist. Under the cell it is deleted
                // along with it when the rows are next rebuilt.
                text->setParent(cell);
                stack->addWidget(text);
                QLabel *detail = SettingsForm::note(cell, worded.detail);
                detail->setWordWrap(true);
                detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
                stack->addWidget(detail);
                grid_->addWidget(cell, row, 2, Qt::AlignTop);
            }
        }
        ++row;
    }
}

} // namespace corvane::ui
