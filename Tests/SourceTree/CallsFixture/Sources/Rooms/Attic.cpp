/*
 * Gives the attic's members bodies that are reached in different ways or not at all: through a
 * signal, a lambda, a nested type's constructor or an event override.
 */
#include "Rooms/Attic.h"

namespace corvane {

namespace {

// Made by nothing: its override runs never.
class Flicker : public QObject {
public:
    explicit Flicker(Attic &attic) : attic_(attic) {}

    bool event(QEvent *event) override {
        attic_.flick();
        return QObject::event(event);
    }

private:
    Attic &attic_;
};

} // namespace

Attic::Trunk::Trunk(Attic &attic) {
    attic.dust();
}

Attic::Attic() {
    // This connection is the way to creak(): visit() emits settled(), which runs it.
    connect(this, &Attic::settled, this, &Attic::creak);
}

void Attic::visit() {
    // The lambda is stored but not called, so neither sweep() nor air() runs from here.
    auto later = [this]() -> QCoro::Task<> {
        co_await sweep();
        air();
    };
    Q_EMIT settled();
}

QCoro::Task<int> Attic::sweep() {
    co_return 1;
}

void Attic::air() {}
void Attic::dust() {}
void Attic::flick() {}
void Attic::creak() {}

Beep::Beep() {}

void Beep::play() {
    chirp();
}

void Beep::chirp() {}

Hum::Hum() {}

void Hum::play() {}

} // namespace corvane
