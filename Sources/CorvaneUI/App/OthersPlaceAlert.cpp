/*
 * Words the alert shown when another account owns, or may write to, a place Corvane depends on.
 * The place picks the title and the reason, the reach picks the first sentence and the advice, and
 * spec joins them around the path.
 */
#include "CorvaneUI/App/OthersPlaceAlert.h"

namespace corvane::ui {

namespace {

std::string titleOf(OthersPlaceAlert::Place place) {
    switch (place) {
    case OthersPlaceAlert::Place::settingsFile:
        return "Corvane can't start, because another user could have changed its settings file.";
    case OthersPlaceAlert::Place::settingsFolder:
        return "Corvane can't start, because another user could have changed its settings folder.";
    case OthersPlaceAlert::Place::dataFolder:
        // Shares the return below with a value outside the enumeration. With no default case,
        // compilers that check enum switches can point out a Place added later.
        break;
    }
    return "Corvane can't start, because another user could have changed its data folder.";
}

std::string whatItHolds(OthersPlaceAlert::Place place) {
    switch (place) {
    case OthersPlaceAlert::Place::settingsFile:
    case OthersPlaceAlert::Place::settingsFolder:
        return "Its settings name the programs Corvane runs for you, so Corvane reads nothing "
               "from it.";
    case OthersPlaceAlert::Place::dataFolder:
        break;
    }
    return "It holds your sessions' index and the sockets they are driven through, so Corvane "
           "reads nothing from it and starts nothing in it.";
}

std::string advice(OthersPlaceAlert::Place place, const std::string &path,
                   core::OthersReach reach) {
    const std::string kind = place == OthersPlaceAlert::Place::settingsFile ? "file" : "folder";
    // Ownership needs different advice: a user cannot normally change the mode of another
    // account's file, so chmod is offered only for the other case.
    if (reach == core::OthersReach::ownedByAnother)
        return "If you did not put it there, remove " + path +
               " (or move it aside) and open Corvane again: Corvane then makes a " + kind +
               " of your own.";
    return "If only you changed it, take the others' write permission away (for example with "
           "chmod go-w " +
           path + "), then open Corvane again.";
}

} // namespace

AlertSpec OthersPlaceAlert::spec(Place place, const std::filesystem::path &path,
                                 core::OthersReach reach) {
    const std::string quoted = "\u201C" + path.string() + "\u201D";
    AlertSpec alert;
    alert.title = titleOf(place);
    // For settingsFile with ownedByAnother this gives the quoted path, "belongs to another user.",
    // the sentence on settings, a blank line, and the advice to remove the file.
    alert.body =
        (reach == core::OthersReach::ownedByAnother ? quoted + " belongs to another user."
                                                    : "Other users may write to " + quoted + ".") +
        " " + whatItHolds(place) + "\n\n" + advice(place, path.string(), reach);
    alert.buttons.push_back("Quit");
    return alert;
}

} // namespace corvane::ui
