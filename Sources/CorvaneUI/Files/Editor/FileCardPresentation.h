#pragma once

#include "CorvaneUI/Files/Buffers/FileCard.h"

#include <QLocale>
#include <QTimeZone>

#include <string>
#include <vector>

namespace corvane::ui {

// The words of the card shown in place of a file that does not open as text: its summary (size
// and type, when it was modified, why it is not shown) and the buttons that act on it instead.
struct FileCardPresentation {
    FileCardPresentation() = delete;

    // The largest file the editor opens.
    static constexpr std::int64_t editorLimit = 8388608;

    enum class Action { copyPath, openWithDefaultApp, reveal };
    struct Button {
        std::string title;
        Action action;
        bool operator==(const Button &) const = default;
    };

    // Lines joined by line feeds. `zone` is the user's time zone.
    static std::string summary(const FileCard &card, const QLocale &locale = QLocale(),
                               const QTimeZone &zone = QTimeZone::systemTimeZone());
    static std::vector<Button> buttons(const FileCard &card);
    // A size as the file manager words it (decimal units).
    static std::string size(std::int64_t bytes, const QLocale &locale = QLocale());
};

} // namespace corvane::ui
