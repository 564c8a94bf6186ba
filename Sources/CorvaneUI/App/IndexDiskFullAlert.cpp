/*
 * Builds a one-button alert whose body puts the index's full path between curly quotes, telling
 * the user which disk needs space and that recording then resumes by itself.
 */
#include "CorvaneUI/App/IndexDiskFullAlert.h"

namespace corvane::ui {

AlertSpec IndexDiskFullAlert::spec(const std::filesystem::path &index) {
    AlertSpec alert;
    alert.title = "Corvane's index can't be written to, so new sessions are not recorded.";
    alert.body = "The disk that holds \u201C" + index.string() +
                 "\u201D is full. Free some space on it: Corvane then records what it missed by "
                 "itself, within a minute.";
    alert.buttons.push_back("OK");
    return alert;
}

} // namespace corvane::ui
