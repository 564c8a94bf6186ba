/*
 * Puts up one passing note at a time and takes it down after a wait, unless a newer note has begun
 * its own.
 */
#include "CorvaneUI/WindowModel/RemoteNotes.h"

namespace corvane::ui {

RemoteNotes::RemoteNotes(Sleeper *sleeper, QObject *parent)
    : ObservableObject(parent), sleeper_(sleeper) {}

void RemoteNotes::note(std::string text) {
    ++serial_;
    assign(latest_, std::optional<Note>(Note{std::move(text), serial_}),
           &RemoteNotes::latestChanged);
    Token token = hide_.begin();
    // Without a sleeper nothing takes the note down: it stays until the next one replaces it.
    if (!sleeper_)
        return;
    QPointer<RemoteNotes> self(this);
    detach(hideLater(self, token), "taking a remote note down");
}

QCoro::Task<> RemoteNotes::hideLater(QPointer<RemoteNotes> self, Token token) {
    Sleeper *sleeper = self->sleeper_;
    const bool slept = co_await sleeper->sleep(duration, token);
    if (!slept || !self || !token.alive())
        co_return;
    self->assignNone(self->latest_, &RemoteNotes::latestChanged);
}

} // namespace corvane::ui
