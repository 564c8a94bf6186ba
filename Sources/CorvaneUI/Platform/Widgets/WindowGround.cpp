#include "CorvaneUI/Platform/Widgets/WindowGround.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>

namespace corvane::ui {

namespace {

// A colour channel of 8 bits as the bits of a visual's mask hold it.
std::uint32_t channel(int value, std::uint32_t mask) {
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t most = mask >> shift;
    return ((static_cast<std::uint32_t>(value) * most + 127) / 255) << shift;
}

// The pixel of a colour in a true-colour visual of the window, its bits beyond the colour
// masks (the alpha of a 32-bit visual) all set: opaque. None for a visual with a colour map.
std::optional<std::uint32_t> pixelOf(xcb_connection_t *connection, xcb_window_t window,
                                     const QColor &colour) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window),
                                        nullptr),
        &std::free);
    if (!attributes)
        return std::nullopt;
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection)); screen.rem;
         xcb_screen_next(&screen))
        for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem;
             xcb_depth_next(&depth))
            for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
                 xcb_visualtype_next(&visual)) {
                const xcb_visualtype_t &type = *visual.data;
                if (type.visual_id != attributes->visual)
                    continue;
                if (type._class != XCB_VISUAL_CLASS_TRUE_COLOR)
                    return std::nullopt;
                const std::uint32_t colours = type.red_mask | type.green_mask | type.blue_mask;
                const int bits = depth.data->depth;
                const std::uint32_t all = bits >= 32 ? ~0u : (1u << bits) - 1;
                return channel(colour.red(), type.red_mask) |
                       channel(colour.green(), type.green_mask) |
                       channel(colour.blue(), type.blue_mask) | (all & ~colours);
            }
    return std::nullopt;
}

void paintGround(QWidget &window) {
    if (!window.testAttribute(Qt::WA_WState_Created))
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const auto pixel = pixelOf(connection, id, window.palette().color(window.backgroundRole()));
    if (!pixel)
        return;
    const std::uint32_t values[] = {*pixel};
    xcb_change_window_attributes(connection, id, XCB_CW_BACK_PIXEL, values);
    xcb_flush(connection);
}

// Sets the ground before each map (the show event comes before it), and again for a new
// palette or a new native window.
class GroundKeeper : public QObject {
public:
    explicit GroundKeeper(QWidget &window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
        paintGround(window);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == &window_ &&
            (event->type() == QEvent::Show || event->type() == QEvent::PaletteChange ||
             event->type() == QEvent::WinIdChange))
            paintGround(window_);
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget &window_;
};

} // namespace

void WindowGround::keep(QWidget &window) {
    new GroundKeeper(window);
}

} // namespace corvane::ui
