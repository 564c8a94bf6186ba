/*
 * Works out the text and choices that the settings window and the usage sharing notes show. Each
 * function builds its answer from its arguments, with fixed wording and a few lookups such as the
 * shortcut table, and keeps no changing state, so calls can come in any order. Where several
 * conditions can hold at once, the order of the tests decides which sentence is shown.
 */
#include "CorvaneUI/Settings/SettingsPresentation.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/NewSession/NewSessionChoices.h"
#include "CorvaneUI/Presentation/SessionPresentation.h"

namespace corvane::ui {

std::vector<SettingsPresentation::Tab> SettingsPresentation::tabs(bool hasMachines) {
    std::vector<Tab> shown{{"general", "General", "gearshape"}, {"agents", "Agents", "terminal"}};
    // Added between the others because the order of the vector is the order of the tabs. With
    // machines this tab is third of five; without, there are four and "phone" is third.
    if (hasMachines)
        shown.push_back({"machines", "Remote Computers", "server.rack"});
    shown.push_back({"phone", "Claude App", "laptopcomputer.and.iphone"});
    shown.push_back({"themes", "Themes", "paintpalette"});
    return shown;
}

const std::vector<SettingsPresentation::Choice> &SettingsPresentation::optionAsMetaChoices() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<Choice> choices{{"left", "Left Alt key"},
                                             {"right", "Right Alt key"},
                                             {"both", "Both Alt keys"},
                                             {"neither", "Neither"}};
    return choices;
}

std::string SettingsPresentation::foldExplanation(int recentWorkingDays, int returnedWorkingDays) {
    std::string findKey = Shortcuts::displayText("sessionSwitcher");
    return "Recent Folders shows what had a prompt in your last " +
           std::to_string(recentWorkingDays) + " working days, what you came back to in the last " +
           std::to_string(returnedWorkingDays) +
           ", and anything running or pinned. The rest is under Earlier in each folder and "
           "project, and folders with nothing recent are under Earlier Folders. Turned off, the "
           "list is All Folders and folds nothing. " +
           findKey + " finds everything either way.";
}

std::string
SettingsPresentation::updateExplanation(bool checksAutomatically, bool installsAutomatically,
                                        const std::optional<std::string> &waitingVersion) {
    // Ends every answer below, so each one begins with a full sentence and a space.
    static const std::string quitting = "An update quits Corvane as you would, and asks first if "
                                        "that would end a session or lose unsaved changes.";
    // Tested first, so a downloaded update is announced even while automatic checks are off. With
    // "2.1" waiting and automatic installs on, the text begins "Corvane 2.1 is downloaded". With
    // automatic installs off, a waiting version is not mentioned.
    if (waitingVersion && installsAutomatically)
        return "Corvane " + *waitingVersion +
               " is downloaded, and installs the next time you quit. " + quitting;
    // Comes before the install test, since with checks off the sentence about Check Now applies
    // whatever the install setting is.
    if (!checksAutomatically)
        return "Corvane looks for an update only when you click Check Now. " + quitting;
    if (installsAutomatically)
        return "An update installs when you quit Corvane. " + quitting;
    // Left for automatic checks on and automatic installs off.
    return "Corvane asks before downloading an update it finds. " + quitting;
}

// The present time comes from the caller, so the wording depends only on the two dates.
std::optional<std::string> SettingsPresentation::lastChecked(const std::optional<Date> &checked,
                                                             Date now) {
    if (!checked)
        return std::nullopt;
    return "Last checked " + RelativeTime::named(*checked, now);
}

SettingsPresentation::InUse
SettingsPresentation::inUse(const std::optional<ProviderAvailability> &availability,
                            const std::string &home) {
    // No availability yet is shown as still checking, not as a failure. "Not found" is kept for a
    // known availability that has neither a reason nor an executable.
    if (!availability)
        return {InUse::Kind::checking, "Checking…"};
    // A reason outranks the path: a program that was located but cannot be used shows why, as a
    // warning, and its path is left out.
    if (const auto reason = availability->unusableReason())
        return {InUse::Kind::warning, *reason};
    const auto executable = availability->executable();
    if (!executable)
        return {InUse::Kind::warning, "Not found"};
    std::string text = NewSessionRules::abbreviated(*executable, home);
    // The version is optional. Without it the line is the abbreviated path alone, and the kind is
    // still installed.
    if (const auto version = availability->version())
        text += " · " + *version;
    return {InUse::Kind::installed, std::move(text)};
}

std::string SettingsPresentation::startFrom(const std::optional<std::filesystem::path> &chosen,
                                            const std::string &home) {
    return chosen ? NewSessionRules::abbreviated(*chosen, home) : "The login shell’s PATH";
}

std::string SettingsPresentation::usePathHelp(ProviderID provider) {
    return "Find " + std::string(displayName(provider)) + " on the login shell’s PATH again";
}

std::string SettingsPresentation::chooserMessage(ProviderID provider) {
    return "Choose the " + std::string(displayName(provider)) + " executable.";
}

std::string SettingsPresentation::argumentsPlaceholder(ProviderID provider) {
    // Every provider other than claudeCode gets the second example.
    return provider == ProviderID::claudeCode ? "--model opus" : "--search";
}

SettingsPresentation::ArgumentsNote SettingsPresentation::argumentsNote(const std::string &text) {
    // Only whether the text parses matters here; the parsed arguments are not used. Text that
    // fails turns the note into a warning.
    if (!AppSettings::arguments(text))
        return {true, "The line ends inside a quote or after a backslash, so nothing is added "
                      "until it is finished."};
    return {false, "Added after Corvane’s own flags to every session started or resumed from now "
                   "on. Quoted as in a shell; nothing is expanded."};
}

std::string SettingsPresentation::updateTitle(ProviderID provider) {
    return "Update " + std::string(displayName(provider));
}

} // namespace corvane::ui

namespace corvane::ui {

std::string UsageSharingPresentation::everyCheckNote(bool checksAutomatically, bool hasFirstCheck) {
    // The note grows in up to three parts: when checks happen, the first check if there is one to
    // mention, and the closing promise, which is always there. Each later part starts with its own
    // space, so leaving out the middle one does not disturb the spacing.
    std::string note = checksAutomatically
                           ? "About once a day, and whenever you choose Check Now or Check for "
                             "Updates…."
                           : "Only when you choose Check Now or Check for Updates…, while update "
                             "checks are off.";
    if (hasFirstCheck)
        note += " First check is sent until a check succeeds, and never after.";
    return note +
           " The site keeps no IP address, and nothing that tells your computer from another.";
}

std::string UsageSharingPresentation::weeklyNote(bool sharing, bool checksAutomatically) {
    // Sharing is tested first, so with it off the update check setting makes no difference to the
    // text.
    if (!sharing)
        return "Nothing is counted until you turn on Share usage details; these are the values a "
               "week starts from.";
    // With sharing on, this setting decides whether the values are described as going with a
    // coming check or as staying unsent.
    if (checksAutomatically)
        return "This week’s values so far. They go with the first check seven days after the "
               "last report.";
    return "This week’s values so far. They aren’t sent while update checks are off.";
}

std::string UsageSharingPresentation::sentForm(const std::string &key, const std::string &value) {
    // Both parts are joined as they are, with no escaping: "a" and "1" give "a=1", and an empty
    // value gives "a=".
    return key + "=" + value;
}

} // namespace corvane::ui
