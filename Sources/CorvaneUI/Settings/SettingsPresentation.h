#pragma once

#include "model/Date.h"
#include "model/ProviderAvailability.h"
#include "model/ProviderID.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The settings window's words and choices, the General and Agents tabs' and the update block's,
// worked out from the models' values so that the views only draw them.
namespace corvane::ui::SettingsPresentation {

// The window's tabs, in order: the Remote Computers tab only once the machines model exists.
struct Tab {
    std::string id;
    std::string label;
    std::string symbol;
    bool operator==(const Tab &) const = default;
};
std::vector<Tab> tabs(bool hasMachines);
inline constexpr const char *themesPlaceholder = "Opening your sessions…";

// The Alt-as-Meta choices in their order, each with its stored raw value.
struct Choice {
    std::string rawValue;
    std::string label;
    bool operator==(const Choice &) const = default;
};
const std::vector<Choice> &optionAsMetaChoices();

inline constexpr const char *optionAsMetaTitle = "Use Alt as Meta key:";
inline constexpr const char *optionAsMetaNote =
    "Meta is what the agents’ Alt shortcuts need — Claude Code’s model picker among them. An "
    "Alt key that is not Meta types characters, which is where many non-US layouts put "
    "brackets and symbols.";
inline constexpr const char *programsMayCopyTitle =
    "Let programs in terminals copy to the clipboard";
inline constexpr const char *programsMayCopyNote =
    "This is how an agent on another computer, or an editor in a terminal beside a session, "
    "copies. Anything a session prints can use it, a file shown with cat included, so each copy "
    "shows for a moment in the status bar. Programs can never read the clipboard.";
inline constexpr const char *foldTitle = "Fold sessions you haven’t used lately";
inline constexpr const char *planUsageTitle = "Show plan usage for:";
inline constexpr const char *planUsageNote = "Each CLI’s plan limits, in the card at the foot of "
                                             "the sidebar. With both off, the card is not shown.";

// The fold explanation from the list rule's two day counts; the switcher's key from the
// shortcut table.
std::string foldExplanation(int recentWorkingDays, int returnedWorkingDays);

// The update block's sentence under its controls.
std::string updateExplanation(bool checksAutomatically, bool installsAutomatically,
                              const std::optional<std::string> &waitingVersion);
// "Last checked " and the time in words; none before the first check.
std::optional<std::string> lastChecked(const std::optional<Date> &checked, Date now);

// The Agents tab's "In use:" line.
struct InUse {
    enum class Kind { checking, installed, warning };
    Kind kind = Kind::checking;
    std::string text;
    bool operator==(const InUse &) const = default;
};
InUse inUse(const std::optional<ProviderAvailability> &availability, const std::string &home);

// The "Start from:" line's text: the chosen file abbreviated, else the login shell's PATH.
std::string startFrom(const std::optional<std::filesystem::path> &chosen, const std::string &home);
std::string usePathHelp(ProviderID provider);
inline constexpr const char *missingExecutable = "This file is not there, or cannot be run.";
std::string chooserMessage(ProviderID provider);
inline constexpr const char *chooserAccept = "Use";

std::string argumentsPlaceholder(ProviderID provider);
// The note under the extra arguments field, and whether it warns (the text does not parse).
struct ArgumentsNote {
    bool warns = false;
    std::string text;
    bool operator==(const ArgumentsNote &) const = default;
};
ArgumentsNote argumentsNote(const std::string &text);
inline constexpr const char *restartNote =
    "Corvane starts agents from the new location the next time it opens.";
std::string updateTitle(ProviderID provider);

} // namespace corvane::ui::SettingsPresentation

namespace corvane::ui::UsageSharingPresentation {

inline constexpr const char *switchTitle = "Share usage details";
inline constexpr const char *switchNote =
    "Once a week, with the update check: which features you used, how much, your CLI versions and "
    "the month you installed Corvane. Never your sessions, files, names or paths.";
inline constexpr const char *checksOffNote =
    "Usage details aren’t sent while update checks are off.";
inline constexpr const char *showWhatIsSent = "Show What Is Sent…";
inline constexpr const char *title = "What Corvane Sends";
inline constexpr const char *everyCheckHeading = "Every update check sends";
inline constexpr const char *weeklyHeading = "With usage details on, once a week it also sends";

// The note under the every-check rows.
std::string everyCheckNote(bool checksAutomatically, bool hasFirstCheck);
// The note under the weekly rows.
std::string weeklyNote(bool sharing, bool checksAutomatically);
// The form in which a parameter is sent: key=value.
std::string sentForm(const std::string &key, const std::string &value);

} // namespace corvane::ui::UsageSharingPresentation
