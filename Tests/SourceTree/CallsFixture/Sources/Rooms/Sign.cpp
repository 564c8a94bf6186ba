#include "Rooms/Sign.h"

namespace corvane {

Sign::Sign()
    : later_([this] {
          auto inner = [this] { dim(); };
          inner();
      }) {
    onFade = [] {};
}

void Sign::greet() {
    heat();
}

// Each character literal with an encoding prefix is one literal, which leaves the lines after it
// where they are.
char32_t Sign::blank() const {
    return U' ';
}

char Sign::mark() const {
    const char16_t bracket = u'[';
    const wchar_t quote = L'\'';
    return static_cast<char>(bracket + quote + u8'x' + 1'000 + bright());
}

int Sign::bright() const {
    return 1;
}

void Sign::unused() {
    faded();
    onFade();
    Plaque plaque;
    connect(this, &Sign::gone, this, [] {});
}

bool Sign::event(QEvent *event) {
    light();
    return QObject::event(event);
}

void Sign::light() {}

void Sign::dim() {
    Q_EMIT gone();
}

void Sign::warm() {}

void Sign::faded() {}

void Sign::tick() {
    tock();
}

void Sign::tock() {
    tick();
}

void Sign::lit() {}

void Sign::heat() {
    warm();
}

void Sign::glow() {
    lit();
}

Plaque::Plaque() {}

} // namespace corvane
