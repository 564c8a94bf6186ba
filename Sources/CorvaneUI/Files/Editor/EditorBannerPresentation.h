#pragma once

#include "CorvaneUI/Files/Buffers/EditorBuffer.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// The bar over a text tab: the file changed on disk under edits, the user kept their version,
// the file was deleted, or the buffer cannot be edited; none of them shows nothing.
namespace EditorBannerPresentation {

enum class Tint { secondary, orange };
enum class Action { compare, reload, keepMine, close };

struct Button {
    std::string title;
    std::optional<std::string> help;
    Action action = Action::reload;
    bool operator==(const Button &) const = default;
};

struct Banner {
    std::string text;
    // The symbol's name for Icons::named.
    std::string symbol;
    Tint tint = Tint::secondary;
    std::vector<Button> buttons;
    bool operator==(const Banner &) const = default;
};

// `computer`: the name of the file's computer, none for this one.
std::optional<Banner> make(const std::optional<EditorBuffer::Conflict> &conflict, bool kept,
                           const std::string &fileName,
                           const std::optional<std::string> &readOnlyReason,
                           const std::optional<std::string> &computer);

} // namespace EditorBannerPresentation
} // namespace corvane::ui
