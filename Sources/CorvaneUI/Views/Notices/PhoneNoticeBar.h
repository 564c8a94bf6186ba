#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QVBoxLayout;

namespace corvane::ui {

class NoticeBar;

// The window's phone console bar: while the console's own start-up question waits, the way to
// Settings › Claude App, which cannot be dismissed; otherwise, while the window owes it, the
// one-time notice that the console is up, with "Got it". Hidden when neither applies.
class PhoneNoticeBar : public QWidget {
public:
    // What the bar asks of its window, which holds the console's notice: whether the console's
    // own question waits, whether the one-time notice is owed and its text, its dismissal, and
    // the opening of Settings › Claude App.
    struct Window {
        std::function<bool()> questionWaits;
        std::function<bool()> showsNotice;
        std::function<std::optional<std::string>()> noticeText;
        std::function<void()> dismissNotice;
        std::function<void()> openSettings;
    };
    explicit PhoneNoticeBar(Window window, QWidget *parent = nullptr);

    static constexpr const char *waitingText = "Corvane\u2019s console in the Claude app is "
                                               "waiting for an answer in Settings \u203a Claude "
                                               "App.";

    // The bar shown now; none when hidden.
    NoticeBar *bar() const { return bar_; }

private:
    struct Shown {
        std::string message;
        bool opensSettings = false;
        bool operator==(const Shown &) const = default;
    };

    void render();

    Window window_;
    QVBoxLayout *column_;
    NoticeBar *bar_ = nullptr;
    std::optional<Shown> shown_;
};

} // namespace corvane::ui
