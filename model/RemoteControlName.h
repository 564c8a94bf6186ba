#pragma once

#include "model/SessionSummary.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The names under which Remote Control sessions are listed in the agent's phone app: a title
// (what the session is about) and a place (a folder, optionally with a computer), joined by the
// separator and held to `limit` characters; and the reading of the title back out of a name.
struct RemoteControlName {
    RemoteControlName() = delete;

    // The longest name, in characters (grapheme clusters).
    static constexpr std::size_t limit = 60;
    static constexpr std::string_view separator = " \u00B7 ";

    // A name from a title and a place made of the folder and the computer. A title without
    // content, or the same as the folder, is dropped; so is a title that would not keep at
    // least 8 characters beside the place. Nothing when neither a title nor a place remains.
    static std::optional<std::string> make(const std::optional<std::string> &title,
                                           const std::optional<std::string> &folder,
                                           const std::optional<std::string> &machine);

    // The name of a session row: its display name as the title (none when the name was made
    // from the project and date), its project's name or else its working folder's as the folder.
    static std::optional<std::string> make(const SessionSummary &summary,
                                           const std::optional<std::string> &machine);

    // The first line of a prompt that can serve as a title: one with content that is not just
    // paste markers. Nothing for a prompt the prompt rules exclude.
    static std::optional<std::string> line(std::string_view prompt);

    // A name from a session's first prompt at the given place; only a name from which the
    // title can be read back again is given.
    static std::optional<std::string> forFirstPrompt(std::string_view prompt,
                                                     std::string_view place);

    // The title of a name that ends with the separator and one of the places (letter case
    // ignored, the longest place first), also when a lower-case identifier follows the place.
    static std::optional<std::string> title(std::string_view name,
                                            const std::vector<std::string> &places);

    // The name of a console session, from the computer's name.
    static std::string console(std::string_view computerName);
};

} // namespace corvane
