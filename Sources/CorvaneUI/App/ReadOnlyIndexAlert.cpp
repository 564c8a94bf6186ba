/*
 * Builds the alert for an index that can't be written to. The error code picks the reason and the
 * list of unwritable files picks the advice; both are joined into one body that ends with the
 * system's own message. Only text is made, and no file is touched.
 */
#include "CorvaneUI/App/ReadOnlyIndexAlert.h"

#include <cerrno>

namespace corvane::ui {

namespace {

std::string quotedPath(const std::filesystem::path &file) {
    return "\u201C" + file.string() + "\u201D";
}

// Takes the path already quoted. Codes without a case of their own, such as EACCES, get the
// general wording.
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

AlertSpec ReadOnlyIndexAlert::spec(const std::filesystem::path &index, std::error_code cause,
                                   const std::vector<std::filesystem::path> &unwritable) {
    // Only the index itself is named by the reason; its logs are named in the advice.
    const bool onlyTheIndex =
        unwritable.empty() || (unwritable.size() == 1 && unwritable.front() == index);
    // Left without a full stop, since the body goes on with ", then quit and reopen Corvane."
    std::string advice;
    if (onlyTheIndex) {
        advice = "Make it writable (for example with chmod u+w)";
    } else {
        // The files are spelled out once a log is among them, as "it" would then point to the
        // index alone.
        advice = "Make " + std::string(unwritable.size() == 1 ? "this file" : "these files") +
                 " writable (for example with chmod u+w): ";
        for (std::size_t at = 0; at < unwritable.size(); ++at)
            advice += (at == 0 ? "" : ", ") + quotedPath(unwritable[at]);
    }
    AlertSpec alert;
    alert.title = "Corvane's index can't be written to, so new sessions are not recorded.";
    alert.body = why(quotedPath(index), cause.value()) +
                 " The sessions it holds are listed, but new ones and changes do not reach the "
                 "list until it can be written again. " +
                 advice +
                 ", then quit and reopen Corvane.\n\nThe system reported: " + cause.message() + ".";
    alert.buttons.push_back("OK");
    return alert;
}

} // namespace corvane::ui
