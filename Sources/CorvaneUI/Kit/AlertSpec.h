#pragma once

#include <string>
#include <vector>

namespace corvane::ui {

// A question for the user as a plain value: built by a function without effects, shown by
// ModalAlert::ask. The first button is the default one.
struct AlertSpec {
    std::string title;
    std::string body;
    std::vector<std::string> buttons;
    bool operator==(const AlertSpec &) const = default;
};

} // namespace corvane::ui
