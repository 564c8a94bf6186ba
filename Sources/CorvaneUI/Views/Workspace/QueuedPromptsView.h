#pragma once

#include "model/ConversationTurn.h"

#include <QColor>
#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace corvane::ui {

class CutLabel;

// The prompts waiting in the agent's queue of a session shown without its terminal: a title
// with their count, then each prompt on a faint rounded ground, at most two lines of it. Hidden
// while none waits.
class QueuedPromptsView final : public QWidget {
public:
    explicit QueuedPromptsView(QWidget *parent = nullptr);

    // In the session's terminal foreground, or the window's text colour without one.
    void present(const std::vector<QueuedPrompt> &prompts, const QColor &ink);

    QLabel *title() const { return title_; }
    // The prompts' texts as shown, in queue order.
    std::vector<CutLabel *> prompts() const;

private:
    QLabel *symbol_;
    QLabel *title_;
    QVBoxLayout *rows_;
};

} // namespace corvane::ui
