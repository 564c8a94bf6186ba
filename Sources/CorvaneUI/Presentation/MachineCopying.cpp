/*
 * Builds the progress line for copying a computer's sessions; with a total below 1 it leaves the
 * counts out.
 */
#include "CorvaneUI/Presentation/MachineCopying.h"

#include "CorvaneUI/Presentation/LocaleFormat.h"

namespace corvane::ui {

std::string MachineCopying::line() const {
    std::string text = "Copying " + name + "'s sessions\u2026";
    if (total >= 1)
        text += " " + LocaleFormat::integer(done) + " of " + LocaleFormat::integer(total);
    return text;
}

} // namespace corvane::ui
