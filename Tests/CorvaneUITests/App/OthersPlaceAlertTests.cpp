/*
 * Checks the alert shown when a settings or data place belongs to another user or can be written
 * by others. A table pairs each place and reason with pieces of text that the title or body has to
 * contain.
 */
#include "CorvaneUI/App/OthersPlaceAlert.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace corvane::ui {
namespace {

bool namesIn(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(OthersPlaceAlert, NamesThePlaceWhyAndWhatToDo) {
    using Place = OthersPlaceAlert::Place;
    using core::OthersReach;
    struct Case {
        Place place;
        const char *path;
        OthersReach reach;
        std::string what;
        std::string why;
        std::string remedy;
    };
    // The two data folder rows differ only in the reason: chmod go-w is offered where others may
    // write, and not expected where another user owns the folder.
    const Case cases[] = {
        {Place::settingsFile, "/home/me/.config/co.quenstrom/Corvane.json",
         OthersReach::ownedByAnother, "its settings file", "belongs to another user", "remove"},
        {Place::settingsFolder, "/home/me/.config/co.quenstrom", OthersReach::writableByOthers,
         "its settings folder", "Other users may write to", "chmod go-w"},
        {Place::dataFolder, "/home/me/.local/share/Corvane", OthersReach::ownedByAnother,
         "its data folder", "belongs to another user", "starts nothing in it"},
        {Place::dataFolder, "/home/me/.local/share/Corvane", OthersReach::writableByOthers,
         "its data folder", "Other users may write to", "chmod go-w"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const AlertSpec alert = OthersPlaceAlert::spec(c.place, c.path, c.reach);
        EXPECT_TRUE(namesIn(alert.title, "Corvane can't start")) << alert.title;
        EXPECT_TRUE(namesIn(alert.title, c.what)) << alert.title;
        // The quotation marks pin the whole path: the settings folder's path is also the beginning
        // of the settings file's, and would otherwise match it.
        EXPECT_TRUE(namesIn(alert.body, std::string("\u201C") + c.path + "\u201D")) << alert.body;
        EXPECT_TRUE(namesIn(alert.body, c.why)) << alert.body;
        EXPECT_TRUE(namesIn(alert.body, c.remedy)) << alert.body;
        // Quit is the only button, so the alert offers no way to go on.
        EXPECT_EQ(alert.buttons, std::vector<std::string>{"Quit"});
    }
}

} // namespace
} // namespace corvane::ui
