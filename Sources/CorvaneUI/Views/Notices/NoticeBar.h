#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace corvane::ui {

// A thin bar across the top of the workspace column: a symbol, a message wrapped to a few
// lines, and the bar's controls at its end. It keeps no state; its owner gives it text and
// actions.
class NoticeBar : public QWidget {
public:
    NoticeBar(const std::string &symbol, int maxLines, QWidget *parent = nullptr);

    void setMessage(const std::string &message);
    // A borderless ✕ whose help reads "Dismiss".
    QPushButton *addDismissButton(std::function<void()> dismiss);
    // A small push button.
    QPushButton *addButton(const std::string &title, std::function<void()> action);

    QLabel *message() const { return message_; }
    // How many lines the message may take.
    int maxLines() const { return maxLines_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitMessage();

    QLabel *message_;
    int maxLines_;
    std::string text_;
};

// What arranging the windows left undone; goes by itself after a while, or by its ✕.
NoticeBar *makeArrangementNoticeBar(const std::string &message, std::function<void()> dismiss);
// The phone console's notices: a waiting one with the way to Settings, or a one-time one with
// "Got it".
NoticeBar *makePhoneConsoleNoticeBar(const std::string &message, bool opensSettings,
                                     std::function<void()> openSettings,
                                     std::function<void()> dismiss);

} // namespace corvane::ui
