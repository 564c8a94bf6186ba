#pragma once

#include <QObject>
#include <QPointer>

#include <optional>
#include <string>

class QWidget;

namespace corvane::ui {

class WindowLayout;

// Keeps a window's frame and its model's in step: puts the saved frame back once the model knows
// it (centred when it lies on no screen now), takes each frame an arrangement of windows asks for
// (an arrangement wins over a saved frame arriving later), and reports every move and resize as
// frame text from a later turn, never from inside an update. Native Wayland places windows itself,
// so there only the size is put back.
class WindowFrameKeeper : public QObject {
public:
    WindowFrameKeeper(QWidget *window, WindowLayout &layout, QObject *parent = nullptr);

    // Applies what the model asks for now; reads the model's frame properties, so a caller that
    // tracks reads is told when they change.
    void settle();
    // The window's frame as frame text.
    static std::string frameText(const QWidget &window);
    // Whether a window's position is the program's to set (not on native Wayland).
    static bool positionsHold();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report();
    void restoreSaved();
    void applyArranged();
    // Sets the window's outer frame, title bar and borders included.
    void setFrame(const QRect &frame);

    QPointer<QWidget> window_;
    WindowLayout &layout_;
    std::optional<std::string> applied_;
    bool reportQueued_ = false;
    std::optional<int> arrangedSerial_;
};

} // namespace corvane::ui
