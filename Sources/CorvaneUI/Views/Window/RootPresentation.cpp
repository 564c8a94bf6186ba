/*
 * Decides what a main window shows and words its title, from the arguments alone.
 */
#include "CorvaneUI/Views/Window/RootPresentation.h"

namespace corvane::ui {

RootPresentation::Content RootPresentation::content(bool hasRegistry, bool restored,
                                                    const std::optional<CorvaneError> &failure) {
    // Only a database failure with its `file` set goes ahead of the registry; any other failure
    // counts only while there is no registry.
    const auto *database = failure ? failure->as<CorvaneError::DatabaseUnavailable>() : nullptr;
    if (database && database->file)
        return Content::failure;
    if (hasRegistry)
        return restored ? Content::window : Content::progress;
    return failure ? Content::failure : Content::progress;
}

// An open session's name wins even while the overview is showing, and an empty name is returned as
// it is.
std::string RootPresentation::title(const std::optional<std::string> &openSessionName,
                                    bool isShowingOverview) {
    if (openSessionName)
        return *openSessionName;
    return isShowingOverview ? "All Sessions" : "Corvane";
}

std::string RootPresentation::subtitle(const std::optional<std::string> &projectName) {
    return projectName.value_or(std::string());
}

std::string RootPresentation::titleBarText(const std::string &title, const std::string &subtitle) {
    return subtitle.empty() ? title : title + " — " + subtitle;
}

} // namespace corvane::ui
