/*
 * Turns a failed write into an alert: the error's number picks a plain explanation with advice,
 * and the system's own message follows it in the body. The folder is quoted first, so each
 * sentence can start with it or hold it.
 */
#include "CorvaneUI/App/SupportFolderAlert.h"

#include <cerrno>

namespace corvane::ui {

namespace {

std::string inQuotes(const std::filesystem::path &folder) {
    return "\u201C" + folder.string() + "\u201D";
}

// Reads `code` as an errno value; the error's category is not looked at. With EROFS and the folder
// /data, the text starts “/data” lies on a disk that is mounted read-only.
std::string causeAndAdvice(const std::string &folder, int code) {
    switch (code) {
    case ENOSPC:
    case EDQUOT:
        return "The disk that holds " + folder +
               " is full. Free some space on it, then open Corvane again.";
    case EROFS:
        return folder + " lies on a disk that is mounted read-only. Open Corvane again once it "
                        "can be written to.";
    case EACCES:
    case EPERM:
        return "Corvane is not allowed to write in " + folder +
               ". Make the folder yours and writable again (it may also be marked immutable: "
               "see lsattr), then open Corvane again.";
    // Also takes a code of 0, so the body always has some advice.
    default:
        return folder + " could not be written to. Make sure it is a folder you can write to, "
                        "then open Corvane again.";
    }
}

} // namespace

AlertSpec SupportFolderAlert::spec(const std::filesystem::path &folder, std::error_code cause) {
    AlertSpec alert;
    alert.title = "Corvane can't start, because it can't write to its data folder.";
    alert.body = causeAndAdvice(inQuotes(folder), cause.value()) +
                 "\n\nThe system reported: " + cause.message() + ".";
    alert.buttons.push_back("Quit");
    return alert;
}

} // namespace corvane::ui
