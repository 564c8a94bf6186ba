#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace corvane::ui {

// A question for the user as a plain value: built by a function without effects, shown by
// ModalAlert::ask.
struct AlertSpec {
    std::string title;
    std::string body;
    std::vector<std::string> buttons;
    // The buttons, by place, that do what cannot be undone (stop a process, delete, replace).
    std::vector<std::size_t> destructive = {};
    bool operator==(const AlertSpec &) const = default;

    // The button Return presses: the first one that is not destructive, so that a key meant for
    // something else a moment earlier never confirms what cannot be undone.
    std::size_t defaultButton() const {
        for (std::size_t button = 0; button < buttons.size(); ++button)
            if (std::find(destructive.begin(), destructive.end(), button) == destructive.end())
                return button;
        return 0;
    }
};

} // namespace corvane::ui
