#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

namespace corvane {

// What runs only once something that nothing does happens: a lambda is called, a class is
// made, a base's member is called.
class Attic : public QObject {
    Q_OBJECT

public:
    // Made by nothing; its constructor alone calls dust().
    class Trunk {
    public:
        explicit Trunk(Attic &attic);
    };

    Attic();
    void visit();
    QCoro::Task<int> sweep();
    // Called only after a `co_await` in a lambda that nothing calls.
    void air();
    // Called only by the constructor of the nested type nothing makes.
    void dust();
    // Called only by an override in a class of Attic.cpp that nothing makes.
    void flick();
    // Connected as a slot, and called so.
    void creak();

Q_SIGNALS:
    void settled();
};

// The base's member is called by nothing, so its override runs never though its class is made.
class Tone {
public:
    virtual ~Tone() = default;
    virtual void play() = 0;
};

class Beep : public Tone {
public:
    Beep();
    void play() override;
    // Called only by that override.
    void chirp();
};

// A base named through an alias is the class it names.
using Sound = Tone;

class Hum : public Sound {
public:
    Hum();
    void play() override;
};

} // namespace corvane
