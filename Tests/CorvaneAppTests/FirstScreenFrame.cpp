// Starts a program and tells, from X's own events, what the screen showed of its first large
// window the moment that window was mapped: the share of its pixels that were pure black. A
// window mapped before its first paint reaches the screen shows there what its X background
// gives: black when it has none.
//
// Usage: corvane-first-screen-frame TIMEOUT_MS PROGRAM [ARGS...]  (DISPLAY from the environment)
// Prints "pid N" first, then "mapped MS ms WxH, P% black" (MS from just before the exec), or
// "unmapped-timeout" (status 1). The program is left running, for the caller to end by its pid;
// its output goes to this program's stderr.
//
// It follows every window's structure events from the root down, so that it sees the program's
// window mapped under a reparenting window manager as well as without one; the screen is read
// under a server grab at once, before the program can paint anything more.
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

template <class Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply> Owned<Reply> owned(Reply *reply) {
    return Owned<Reply>(reply, &std::free);
}

void follow(xcb_connection_t *x, xcb_window_t window) {
    const std::uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                  XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_change_window_attributes(x, window, XCB_CW_EVENT_MASK, mask);
}

xcb_atom_t atom(xcb_connection_t *x, const char *name) {
    auto reply = owned(xcb_intern_atom_reply(
        x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string property(xcb_connection_t *x, xcb_window_t window, xcb_atom_t name) {
    auto reply = owned(xcb_get_property_reply(
        x, xcb_get_property(x, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
    if (!reply)
        return {};
    const auto *bytes = static_cast<const char *>(xcb_get_property_value(reply.get()));
    return std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

bool isProgramWindow(xcb_connection_t *x, xcb_window_t window, pid_t child, xcb_atom_t pidAtom) {
    const std::string wmClass = property(x, window, XCB_ATOM_WM_CLASS);
    if (wmClass.find("corvane") != std::string::npos || wmClass.find("orvane") != std::string::npos)
        return true;
    const std::string pid = property(x, window, pidAtom);
    std::uint32_t value = 0;
    if (pid.size() == sizeof value)
        std::memcpy(&value, pid.data(), sizeof value);
    return value != 0 && static_cast<pid_t>(value) == child;
}

// The share of pure black pixels in an area of the root window, in percent; none when it could
// not be read.
std::optional<double> blackShare(xcb_connection_t *x, const xcb_screen_t &screen, int left, int top,
                                 int width, int height) {
    auto image = owned(xcb_get_image_reply(
        x,
        xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, screen.root, static_cast<std::int16_t>(left),
                      static_cast<std::int16_t>(top), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), ~0u),
        nullptr));
    if (!image || image->depth < 24)
        return std::nullopt;
    // 24 and 32 bits deep: four bytes a pixel, the colour in the low three.
    const auto *pixels = xcb_get_image_data(image.get());
    const int length = xcb_get_image_data_length(image.get());
    long black = 0;
    const long count = length / 4;
    for (long at = 0; at < count; ++at)
        if ((pixels[4 * at] | pixels[4 * at + 1] | pixels[4 * at + 2]) == 0)
            ++black;
    return count > 0
               ? std::optional(100.0 * static_cast<double>(black) / static_cast<double>(count))
               : std::nullopt;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: corvane-first-screen-frame TIMEOUT_MS PROGRAM [ARGS...]\n");
        return 2;
    }
    const auto timeout = std::chrono::milliseconds(std::atol(argv[1]));
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "corvane-first-screen-frame: no display\n");
        return 2;
    }
    const xcb_screen_t &screen = *xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const xcb_atom_t pidAtom = atom(x, "_NET_WM_PID");
    follow(x, screen.root);
    // Windows already there (a window manager's frames).
    if (auto tree = owned(xcb_query_tree_reply(x, xcb_query_tree(x, screen.root), nullptr))) {
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
            follow(x, children[i]);
    }
    owned(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(2, 1);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    std::printf("pid %d\n", static_cast<int>(child));
    std::fflush(stdout);
    while (Clock::now() - start < timeout) {
        while (xcb_generic_event_t *raw = xcb_poll_for_event(x)) {
            auto event = owned(raw);
            const auto type = event->response_type & ~0x80;
            if (type == XCB_CREATE_NOTIFY) {
                follow(x, reinterpret_cast<xcb_create_notify_event_t *>(raw)->window);
            } else if (type == XCB_REPARENT_NOTIFY) {
                follow(x, reinterpret_cast<xcb_reparent_notify_event_t *>(raw)->window);
            } else if (type == XCB_MAP_NOTIFY) {
                const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t *>(raw)->window;
                const double at =
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                // The screen stands still while it is read: the program paints nothing meanwhile.
                xcb_grab_server(x);
                auto attributes = owned(xcb_get_window_attributes_reply(
                    x, xcb_get_window_attributes(x, window), nullptr));
                auto geometry =
                    owned(xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr));
                auto place = owned(xcb_translate_coordinates_reply(
                    x, xcb_translate_coordinates(x, window, screen.root, 0, 0), nullptr));
                const bool taken = attributes && geometry && place &&
                                   !attributes->override_redirect && geometry->width >= 300 &&
                                   geometry->height >= 200 &&
                                   isProgramWindow(x, window, child, pidAtom);
                const std::optional<double> black =
                    taken ? blackShare(x, screen, place->dst_x, place->dst_y, geometry->width,
                                       geometry->height)
                          : std::nullopt;
                xcb_ungrab_server(x);
                xcb_flush(x);
                if (!taken)
                    continue;
                if (!black) {
                    std::printf("mapped %.1f ms %dx%d, unreadable\n", at, geometry->width,
                                geometry->height);
                    return 1;
                }
                std::printf("mapped %.1f ms %dx%d, %.1f%% black\n", at, geometry->width,
                            geometry->height, *black);
                std::fflush(stdout);
                xcb_disconnect(x);
                return 0;
            }
        }
        // The windows newly followed are followed from here on.
        xcb_flush(x);
        if (xcb_connection_has_error(x))
            break;
        pollfd wait{xcb_get_file_descriptor(x), POLLIN, 0};
        poll(&wait, 1, 5);
    }
    std::printf("unmapped-timeout\n");
    xcb_disconnect(x);
    return 1;
}
