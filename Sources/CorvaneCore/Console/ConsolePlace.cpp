/*
 * Finds the places that typed words name by comparing normalized forms. Exact matches are tried
 * first, with projects preferred over folders, and a substring search over the labels runs only
 * when there are none.
 */
#include "CorvaneCore/Console/ConsolePlace.h"

#include "CorvaneCore/Console/ConsoleCommand.h"

#include "model/SearchText.h"

#include <algorithm>

namespace corvane::core {

namespace {

std::string normalForm(std::string_view text) {
    return SearchText::fold(ConsoleCommand::collapsed(text));
}

} // namespace

std::string ConsolePlace::label() const {
    return machine ? name + " on " + *machine : name;
}

ConsolePlaceMatch ConsolePlaceMatch::match(std::string_view words,
                                           const std::vector<ConsolePlace> &places) {
    const std::string key = normalForm(words);
    // Without this, an empty key would be found in every label and make all places near matches.
    if (key.empty())
        return {};
    std::vector<ConsolePlace> exact;
    for (const auto &place : places) {
        if (normalForm(place.name) == key || normalForm(place.label()) == key)
            exact.push_back(place);
    }
    std::vector<ConsolePlace> projects;
    std::copy_if(exact.begin(), exact.end(), std::back_inserter(projects),
                 [](const ConsolePlace &place) { return place.isProject(); });
    // One project and two folders called "api" give the project alone; the folders count only when
    // no project matches.
    auto &chosen = projects.empty() ? exact : projects;
    if (chosen.size() == 1)
        return {Kind::one, chosen};
    if (chosen.size() > 1)
        return {Kind::several, chosen};

    std::vector<ConsolePlace> near;
    for (const auto &place : places) {
        // The search goes one way: "build" finds "api on build-box", but longer words never find a
        // shorter label.
        if (normalForm(place.label()).find(key) != std::string::npos)
            near.push_back(place);
    }
    if (near.empty())
        return {};
    return {Kind::near, near};
}

} // namespace corvane::core
