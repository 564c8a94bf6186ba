/*
 * Words the two alerts about settings that fell back to their defaults: one when the unreadable
 * file was kept under another path, one when it could not be moved. Both only build text and offer
 * a single button, so there is no answer to act on.
 */
#include "CorvaneUI/App/SettingsResetAlert.h"

namespace corvane::ui {

AlertSpec SettingsResetAlert::spec(const std::filesystem::path &settingsFile,
                                   const std::filesystem::path &kept) {
    AlertSpec alert;
    alert.title = "Corvane's settings were reset.";
    alert.body = "The settings file \u201C" + settingsFile.string() +
                 "\u201D could not be read, so Corvane started with its default settings. The "
                 "old file is kept as \u201C" +
                 kept.string() + "\u201D.";
    alert.buttons.push_back("OK");
    return alert;
}

// Takes the error in place of a second path, as no kept copy exists to name; its message goes into
// the parentheses.
AlertSpec SettingsResetAlert::unsavedSpec(const std::filesystem::path &settingsFile,
                                          std::error_code cause) {
    AlertSpec alert;
    alert.title = "Corvane's settings were reset and cannot be saved.";
    alert.body = "The settings file \u201C" + settingsFile.string() +
                 "\u201D could not be read, so Corvane started with its default settings. It "
                 "could not be moved aside either (" +
                 cause.message() +
                 "), so it is left as it is and no setting changed now will be kept. Make its "
                 "folder writable or move the file away, then open Corvane again.";
    alert.buttons.push_back("OK");
    return alert;
}

} // namespace corvane::ui
