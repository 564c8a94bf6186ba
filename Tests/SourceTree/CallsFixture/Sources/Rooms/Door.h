#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace corvane {

// Two classes that share the names of their members: a call of one is no call of the other.
class Door {
public:
    Door();
    void open();
    void close();
    void slam();
    void lock();
    void knock();
    void ring();
    void poke();
    void paint();
    void forget();
    void forget(int times);
    void inherited();
    void chime();
    void swing();
    // Called only by the inline overload, which the house calls.
    void bolt(int turns);
    void bolt() { bolt(1); }
    // Called only by a lambda in the constructor's initialiser list.
    void latch();

private:
    std::function<void()> onShut_;
};

class Window {
public:
    Window();
    void open();
    void close();
};

class Porch : public Door {
public:
    Porch();
};

// Reaches a door through `operator->`, as a handle that holds a lock does.
class Handle {
public:
    Handle();
    Door *operator->() const;
};

// A class of the same name as the alias House gives a door: inside House, the alias wins.
class Entry {
public:
    Entry();
    void chime();
};

// Two classes of one name, one in a namespace of its own: the whole qualifier tells them apart.
class Bell {
public:
    Bell();
    static void ring();
};

namespace Hall {
class Bell {
public:
    Bell();
    static void ring();
};
} // namespace Hall

class House {
public:
    using Entry = Door;

    House();
    Door &front();
    void visit();
    // Awaited by tidy() alone, in a `co_return co_await`.
    QCoro::Task<int> sweep(int rooms);
    QCoro::Task<int> tidy();

private:
    Door door_;
    Window window_;
};

} // namespace corvane
