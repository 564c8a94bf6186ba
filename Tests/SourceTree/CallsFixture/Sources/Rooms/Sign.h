#pragma once

#include <QObject>

#include <functional>

namespace corvane {

// Reached from main; what only its unreached members use is not reached.
class Sign : public QObject {
    Q_OBJECT

public:
    Sign();
    void greet();
    char32_t blank() const;
    char mark() const;
    // Called after a number with a digit separator.
    int bright() const;
    bool event(QEvent *event) override;
    // Called by the override alone, which Qt calls.
    void light();
    // Called by a lambda inside the lambda of the constructor's initialiser list.
    void dim();
    // Called by a private member that a reached one calls.
    void warm();
    // Nothing calls it.
    void unused();
    // Called by unused() alone, by each other, or by a private member nothing calls.
    void faded();
    void tick();
    void tock();
    void lit();

    std::function<void()> onFade;

Q_SIGNALS:
    void gone();

private:
    void heat();
    void glow();

    std::function<void()> later_;
};

// Made by a member nothing reaches, alone.
class Plaque {
public:
    Plaque();
};

} // namespace corvane
