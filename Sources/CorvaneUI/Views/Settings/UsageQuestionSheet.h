#pragma once

#include "CorvaneUI/Kit/WindowID.h"

#include <QDialog>

namespace corvane::ui {

class UsageQuestion;

// The one-time question whether to share usage details: "Show What Is Sent…", "Don’t Share"
// (also Escape) and "Share". It cannot be put away otherwise.
class UsageQuestionView : public QDialog {
public:
    explicit UsageQuestionView(UsageQuestion &question, QWidget *parent = nullptr);

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    UsageQuestion &question_;
};

namespace UsageQuestionSheet {

// Tells the question when the window comes on screen and shows the sheet over it while the
// question is up in it.
void attach(QWidget &window, UsageQuestion &question, WindowID identity);

} // namespace UsageQuestionSheet

} // namespace corvane::ui
