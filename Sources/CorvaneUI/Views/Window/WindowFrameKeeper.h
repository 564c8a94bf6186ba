#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <optional>
#include <string>

class QTimer;
class QWidget;

namespace corvane::ui {

class WindowLayout;

// Keeps a window's frame and its model's in step: holds a new window out of sight until its
// model knows where it goes, puts the saved frame back then (centred when it lies on no screen
// now, made no larger than its screen), takes each frame an arrangement of windows asks for (an
// arrangement wins over a saved frame arriving later), and only then shows the window, or after a
// second at the latest, so that a window appears where it was instead of jumping there. It
// reports every move and resize of the shown window as frame text from a later turn, never from
// inside an update. Native Wayland places windows itself, so there only the size is put back.
class WindowFrameKeeper : public QObject {
public:
    // How long a window whose placement is still unknown waits before it shows anyway.
    static constexpr std::chrono::seconds latestReveal{1};

    explicit WindowFrameKeeper(QWidget *window, QObject *parent = nullptr);

    // The window's model, once it has one; before, the keeper applies nothing.
    void follow(WindowLayout &layout);
    bool follows() const { return layout_ != nullptr; }
    // Shows the window in place of `show()`: at once when its placement is known, else once it
    // is, or `latestReveal` from now at the latest.
    void place();
    // Shows the window in place of `show()` where its placement, known before its model is, puts
    // it: at the saved frame, when there is one, else where it was made. The model's restore
    // then finds that frame on already and moves nothing.
    void placeAt(const std::optional<std::string> &savedFrame);
    // Applies what the model asks for now; reads the model's frame properties, so a caller that
    // tracks reads is told when they change.
    void settle();
    // Whether the window is held out of sight for its placement.
    bool isHidingWindow() const { return invisible_; }
    // Shows a window held out of sight at once, where it stands: a question asked over it needs
    // it in sight.
    void reveal();
    // The window's frame as frame text.
    static std::string frameText(const QWidget &window);
    // Whether a window's position is the program's to set (not on native Wayland).
    static bool positionsHold();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report();
    void restoreSaved();
    // Puts a saved frame on the window, brought inside a screen when it lies on none now or is
    // larger than the one it is on.
    void putOn(const std::string &savedFrame);
    void applyArranged();
    // Sets the window's outer frame, title bar and borders included.
    void setFrame(const QRect &frame);

    QPointer<QWidget> window_;
    WindowLayout *layout_ = nullptr;
    std::optional<std::string> applied_;
    // The frame applied was put on by `placeAt`, and the model has not acknowledged it yet.
    bool appliedAhead_ = false;
    bool reportQueued_ = false;
    // Whether the model has been told the window's frame since it is followed.
    bool frameTold_ = false;
    bool invisible_ = false;
    std::optional<int> arrangedSerial_;
    // Shows the window `latestReveal` after it was placed, whatever its model knows by then.
    QTimer *fallback_;
};

} // namespace corvane::ui
