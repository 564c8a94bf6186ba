#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane::ui {

// The window's passing note about work on other computers ("Copied a path on Studio"), shown in
// the status bar until a few seconds after the last one.
class RemoteNotes : public ObservableObject {
    Q_OBJECT
public:
    struct Note {
        std::string text;
        // Tells a repeated note from the one already shown.
        std::int64_t serial = 0;
        bool operator==(const Note &) const = default;
    };
    static constexpr Duration duration = std::chrono::seconds(4);

    explicit RemoteNotes(Sleeper *sleeper, QObject *parent = nullptr);

    const std::optional<Note> &latest() const {
        return track(latest_, &RemoteNotes::latestChanged);
    }
    void note(std::string text);

Q_SIGNALS:
    void latestChanged();

private:
    static QCoro::Task<> hideLater(QPointer<RemoteNotes> self, Token token);

    Sleeper *sleeper_;
    std::optional<Note> latest_;
    std::int64_t serial_ = 0;
    TaskSlot hide_{this};
};

} // namespace corvane::ui
