#pragma once

#include "model/CorvaneError.h"

#include <QWidget>

class QLabel;

namespace corvane::ui {

class WindowQuestions;

// An orange strip with an error's message and, under it, its advice. No controls: it goes when
// its owner clears the error.
class FailureBanner : public QWidget {
    Q_OBJECT
public:
    explicit FailureBanner(QWidget *parent = nullptr);

    void present(const CorvaneError &error);
    void present(const std::string &userMessage, const std::optional<std::string> &suggestion);

    QLabel *messageLabel() const { return message_; }
    QLabel *suggestionLabel() const { return suggestion_; }

    // The banner at the top of the window's workspace column, shown while the window's
    // questions hold a failure of its own (a project change that failed, a start-up failure).
    static FailureBanner *forWindow(WindowQuestions &questions, QWidget *parent);

private:
    QLabel *message_;
    QLabel *suggestion_;
};

} // namespace corvane::ui
