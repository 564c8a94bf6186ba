#include "CorvaneUI/Files/Editor/EditorBannerPresentation.h"

namespace corvane::ui::EditorBannerPresentation {

std::optional<Banner> make(const std::optional<EditorBuffer::Conflict> &conflict, bool kept,
                           const std::string &fileName,
                           const std::optional<std::string> &readOnlyReason,
                           const std::optional<std::string> &computer) {
    const std::string there = computer ? *computer : std::string("disk");
    const Button compare{"Compare\u2026",
                         "See what differs between your version and the one on " + there + ".",
                         Action::compare};
    if (conflict && !conflict->isDeleted()) {
        if (kept)
            return Banner{"Keeping your version. Saving will ask before replacing the file on " +
                              there + ".",
                          "info.circle",
                          Tint::secondary,
                          {compare, {"Reload", std::nullopt, Action::reload}}};
        return Banner{
            computer ? "This file changed on " + *computer + "."
                     : std::string("Changed on disk while you were editing."),
            "exclamationmark.triangle.fill",
            Tint::orange,
            {compare,
             {"Reload",
              "Replace your edits with the version on " + there + ". Ctrl+Z brings them back.",
              Action::reload},
             {"Keep Mine",
              "Keep editing your version. Saving will ask before replacing the file on " + there +
                  ".",
              Action::keepMine}}};
    }
    if (conflict)
        return Banner{"\u201C" + fileName + "\u201D was deleted" +
                          (computer ? " on " + *computer : std::string()) +
                          ". Saving writes it again.",
                      "trash",
                      Tint::orange,
                      {{"Close", std::nullopt, Action::close}}};
    if (readOnlyReason)
        return Banner{*readOnlyReason, "lock", Tint::secondary, {}};
    return std::nullopt;
}

} // namespace corvane::ui::EditorBannerPresentation
