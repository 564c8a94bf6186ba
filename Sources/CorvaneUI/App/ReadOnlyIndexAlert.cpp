#include "CorvaneUI/App/ReadOnlyIndexAlert.h"

#include <cerrno>

namespace corvane::ui {

namespace {

std::string why(const std::string &index, int cause) {
    switch (cause) {
    case EROFS:
        return index + " lies on a disk that is mounted read-only.";
    case EPERM:
        return "Corvane may not change " + index + " (it may be marked immutable: see lsattr).";
    default:
        return "Corvane may not write to " + index + ".";
    }
}

} // namespace

AlertSpec ReadOnlyIndexAlert::spec(const std::filesystem::path &index, std::error_code cause) {
    AlertSpec alert;
    alert.title = "Corvane's index can't be written to, so new sessions are not recorded.";
    alert.body = why("\u201C" + index.string() + "\u201D", cause.value()) +
                 " The sessions it holds are listed, but new ones and changes do not reach the "
                 "list until it can be written again. Make it writable (for example with chmod "
                 "u+w), then quit and reopen Corvane.\n\nThe system reported: " +
                 cause.message() + ".";
    alert.buttons.push_back("OK");
    return alert;
}

} // namespace corvane::ui
