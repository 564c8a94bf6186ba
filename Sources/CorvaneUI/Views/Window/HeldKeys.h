#pragma once

#include <memory>
#include <vector>

class QKeyEvent;
class QWidget;

namespace corvane::ui {

// Key presses typed into a window before anything in it can take them (while it shows its
// progress page), kept in the order they were typed until the view they were meant for takes
// the keyboard, or until it is clear that none will.
class HeldKeys {
public:
    HeldKeys();
    ~HeldKeys();
    HeldKeys(const HeldKeys &) = delete;
    HeldKeys &operator=(const HeldKeys &) = delete;

    void hold(const QKeyEvent &press);
    bool isHolding() const { return !presses_.empty(); }
    // Gives the kept presses to `view` as if typed there, oldest first, and forgets them.
    void giveTo(QWidget &view);
    void drop();

private:
    std::vector<std::unique_ptr<QKeyEvent>> presses_;
};

} // namespace corvane::ui
