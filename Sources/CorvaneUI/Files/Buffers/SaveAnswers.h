#pragma once

namespace corvane::ui {

// The answers a save has collected so far: each question a save may ask, answered yes.
struct SaveAnswers {
    bool overwriting = false;
    bool splittingHardLink = false;
    bool droppingAccessList = false;
    bool operator==(const SaveAnswers &) const = default;
};

} // namespace corvane::ui
