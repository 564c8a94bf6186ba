/*
 * Defines small classes with mostly empty members, and has House::visit() reach them by many forms
 * of call: through objects, pointers, a lambda, a member pointer, a template and a coroutine.
 * Several classes share member names, so the receiver's type decides which one runs.
 */
#include "Rooms/Door.h"

namespace corvane {

namespace {

// The receiver's type does not tell: the call counts for every class with a `poke`.
template <typename T> void prod(T &thing) {
    thing.poke();
}

} // namespace

Door::Door()
    : onShut_([this] { latch(); }) {}
void Door::open() {}
void Door::close() {}
void Door::slam() {
    close();
}
void Door::lock() {}
void Door::knock() {}
void Door::ring() {}
void Door::poke() {}
void Door::paint() {}
void Door::forget() {}
void Door::forget(int) {}
void Door::inherited() {}
void Door::chime() {}
void Door::swing() {}
void Door::bolt(int) {}
void Door::latch() {}

Entry::Entry() {}
void Entry::chime() {}

Window::Window() {}
void Window::open() {}
void Window::close() {}

Porch::Porch() {}

Handle::Handle() {}
Door *Handle::operator->() const {
    // One door shared by all handles; being static, it outlives the handle that returns it.
    static Door door;
    return &door;
}

Bell::Bell() {}
void Bell::ring() {}

Hall::Bell::Bell() {}
void Hall::Bell::ring() {}

House::House() {}

QCoro::Task<int> House::sweep(int rooms) {
    co_return rooms;
}

QCoro::Task<int> House::tidy() {
    co_return co_await sweep(2);
}

Door &House::front() {
    return door_;
}

void House::visit() {
    Window window;
    window.open();
    window_.close();
    front().slam();
    auto spare = std::make_unique<Door>();
    spare->lock();
    auto knocking = [door = &door_] { door->knock(); };
    knocking();
    void (Door::*bell)() = &Door::ring;
    (door_.*bell)();
    prod(door_);
    Handle handle;
    handle->paint();
    door_.forget(2);
    Porch porch;
    porch.inherited();
    // Inside House, Entry is the alias for Door, so this runs Door::chime().
    Entry entry;
    entry.chime();
    Entry entries[1];
    for (Door &each : entries)
        each.swing();
    // The overload without arguments forwards to bolt(1).
    door_.bolt();
    // A QCoro task starts at once, so sweep(2) runs although the result is dropped.
    tidy();
    Bell bell;
    Hall::Bell hallBell;
    Hall::Bell::ring();
}

} // namespace corvane
