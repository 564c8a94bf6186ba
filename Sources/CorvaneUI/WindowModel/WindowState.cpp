/*
 * Turns one window's saved state into JSON text and back, and names the key it is stored under.
 * Writing runs from toJson through a compact dump to slash escaping; reading parses the text and
 * hands the object to fromJson. The helpers above those two come in pairs, one writing a piece and
 * one reading it, so a key or word changed in one must change in its partner or stored rows stop
 * matching. Readers throw on a wrong type, and decoded turns such a failure into an absent state.
 */
#include "CorvaneUI/WindowModel/WindowState.h"

#include "model/Json.h"
#include "model/Log.h"

#include <cmath>

namespace corvane::ui {

namespace {

// The key serves only the error text. A nested number is named by its own key alone, so a bad
// shell fraction is reported as "fraction".
double finite(double value, std::string_view key) {
    if (!std::isfinite(value))
        throw EncodingError("The value of \"" + std::string(key) + "\" is not a finite number.");
    return value;
}

// Tests whether a value is present, not whether it is nonzero: a width of 0 is written as 0, while
// an absent one leaves no key at all.
void putNumber(Json &object, std::string_view key, const std::optional<double> &value) {
    if (value)
        object[std::string(key)] = finite(*value, key);
}

// An empty list is still a value. It is written as [] and reads back as present and empty, whereas
// an absent list writes no key and reads back as absent.
void putTexts(Json &object, std::string_view key,
              const std::optional<std::vector<std::string>> &texts) {
    if (texts)
        object[std::string(key)] = *texts;
}

// One element that is not a text throws and loses the whole list; entries are never skipped, so a
// list that is returned has the stored length and order.
std::vector<std::string> texts(const Json &value) {
    if (!value.is_array())
        throw DecodingError::typeMismatch("Expected an array of texts.");
    std::vector<std::string> result;
    result.reserve(value.size());
    for (const Json &element : value)
        result.push_back(json::string(element));
    return result;
}

std::optional<std::vector<std::string>> optionalTexts(const Json &object, std::string_view key) {
    if (const Json *value = json::optional(object, key))
        return texts(*value);
    return std::nullopt;
}

std::optional<double> optionalNumber(const Json &object, std::string_view key) {
    if (const Json *value = json::optional(object, key))
        return json::number(*value);
    return std::nullopt;
}

// These two words are the stored format, and placementFrom accepts no others. A further placement
// would be written as "below" here until it gets a word of its own in both functions.
std::string_view placementText(WorkspacePlacement placement) {
    return placement == WorkspacePlacement::beside ? "beside" : "below";
}

// The match is exact, so "Below" throws just as an unknown word does. Since nothing on the way up
// to decoded catches it, one bad placement costs the window its entire saved state.
WorkspacePlacement placementFrom(const Json &value) {
    std::string text = json::string(value);
    if (text == "below")
        return WorkspacePlacement::below;
    if (text == "beside")
        return WorkspacePlacement::beside;
    throw DecodingError::corrupted("Cannot initialize Placement from invalid String value " + text +
                                   ".");
}

Json shellsJson(const WindowState::ShellLayout &shells) {
    Json object = Json::object();
    if (shells.placement)
        object["placement"] = std::string(placementText(*shells.placement));
    putNumber(object, "fraction", shells.fraction);
    return object;
}

// Both fields may be missing: {} gives a layout that is present but holds neither placement nor
// fraction, which compares unequal to a state with no shells.
WindowState::ShellLayout shellsFrom(const Json &value) {
    const Json &object = json::requireObject(value);
    WindowState::ShellLayout shells;
    if (const Json *placement = json::optional(object, "placement"))
        shells.placement = placementFrom(*placement);
    shells.fraction = optionalNumber(object, "fraction");
    return shells;
}

Json unendedJson(const WindowState::Unended &entry) {
    Json object = Json::object();
    object["tab"] = entry.tab;
    if (entry.execution)
        object["execution"] = entry.execution->toJson();
    return object;
}

// The tab is required because an entry without one names nothing to look for; the run may be
// missing, as unendedJson leaves it out when there is none.
WindowState::Unended unendedFrom(const Json &value) {
    const Json &object = json::requireObject(value);
    WindowState::Unended entry;
    entry.tab = json::requireString(object, "tab");
    if (const Json *execution = json::optional(object, "execution"))
        entry.execution = ExecutionID::fromJson(*execution);
    return entry;
}

// JSON writers of the platform this format was first written with escape "/" in strings; every
// reader takes both spellings, and keeping the escape keeps stored rows byte-for-byte alike.
// Outside strings JSON has no "/", so the plain replacement touches only string contents.
std::string escapeSlashes(const std::string &text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == '/')
            result += "\\/";
        else
            result += c;
    }
    return result;
}

} // namespace

// Works on its own copy of the filter, so the caller's stays as it was and has to be replaced with
// the result.
SessionFilter WindowState::Filters::applied(SessionFilter filter) const {
    filter.showArchived = showArchived;
    return filter;
}

Json WindowState::toJson() const {
    Json object = Json::object();
    json::putOptional(object, "openSession", openSession);
    // The recent list and the sidebar flag are written unconditionally because fromJson requires
    // both keys; leaving either out, even when it holds its default, would make the row
    // undecodable.
    object["recent"] = recent;
    object["sidebarVisible"] = sidebarVisible;
    putNumber(object, "sidebarWidth", sidebarWidth);
    json::putOptional(object, "overviewCardSize", overviewCardSize);
    putNumber(object, "terminalFontSize", terminalFontSize);
    putTexts(object, "collapsedGroups", collapsedGroups);
    putTexts(object, "expandedGroups", expandedGroups);
    if (filters)
        object["filters"] = Json{{"showArchived", filters->showArchived}};
    putTexts(object, "foreignViews", foreignViews);
    json::putOptional(object, "frame", frame);
    if (files)
        object["files"] = files->json();
    if (shells)
        object["shells"] = shellsJson(*shells);
    putTexts(object, "openEarlier", openEarlier);
    json::putOptional(object, "earlierProjectsOpen", earlierProjectsOpen);
    if (unended) {
        Json entries = Json::array();
        for (const Unended &entry : *unended)
            entries.push_back(unendedJson(entry));
        object["unended"] = std::move(entries);
    }
    return object;
}

// Fills a local state that is returned only at the end, so a throw halfway never hands out a
// partly read one. A field added here should be optional, or rows stored before it existed would
// fail to decode.
WindowState WindowState::fromJson(const Json &value) {
    const Json &object = json::requireObject(value);
    WindowState state;
    state.openSession = json::optionalString(object, "openSession");
    state.recent = texts(json::require(object, "recent"));
    state.sidebarVisible = json::boolean(json::require(object, "sidebarVisible"));
    state.sidebarWidth = optionalNumber(object, "sidebarWidth");
    if (const Json *size = json::optional(object, "overviewCardSize"))
        state.overviewCardSize = json::int64(*size);
    state.terminalFontSize = optionalNumber(object, "terminalFontSize");
    state.collapsedGroups = optionalTexts(object, "collapsedGroups");
    state.expandedGroups = optionalTexts(object, "expandedGroups");
    if (const Json *filters = json::optional(object, "filters")) {
        const Json &filterObject = json::requireObject(*filters);
        const Json *archived = json::optional(filterObject, "showArchived");
        // A filters object without the setting still yields filters, with archived sessions
        // hidden. Only a missing filters key leaves the field absent.
        state.filters = Filters(archived ? json::boolean(*archived) : false);
    }
    state.foreignViews = optionalTexts(object, "foreignViews");
    state.frame = json::optionalString(object, "frame");
    // Checks only that the record is an object; its contents pass through unexamined.
    if (const Json *files = json::optional(object, "files"))
        state.files = OpaqueJson(json::requireObject(*files));
    if (const Json *shells = json::optional(object, "shells"))
        state.shells = shellsFrom(*shells);
    state.openEarlier = optionalTexts(object, "openEarlier");
    if (const Json *open = json::optional(object, "earlierProjectsOpen"))
        state.earlierProjectsOpen = json::boolean(*open);
    if (const Json *entries = json::optional(object, "unended")) {
        if (!entries->is_array())
            throw DecodingError::typeMismatch("Expected an array of unended tabs.");
        std::vector<Unended> unended;
        for (const Json &entry : *entries)
            unended.push_back(unendedFrom(entry));
        state.unended = std::move(unended);
    }
    return state;
}

// Escaping comes last, on the finished text, so keys and values are covered alike: a recent entry
// a/b is stored as a\/b.
std::string WindowState::encoded() const {
    return escapeSlashes(json::dump(toJson()));
}

// Malformed text, a missing required key and a wrong type all end the same way, so a caller cannot
// tell them apart and learns only that there is no state to use.
std::optional<WindowState> WindowState::decoded(std::string_view text) {
    try {
        return fromJson(json::parse(text));
    } catch (const std::exception &) {
        Log::ui().error("the saved window state would not decode; restoring from what is running");
        return std::nullopt;
    }
}

// The key must come out the same at each launch, or the window would not find its row again. The
// dot keeps other windows' keys distinct from the primary one, which has no suffix.
std::string WindowState::stateKey(const WindowID &window) {
    if (window.isPrimary())
        return std::string(primaryKey);
    return std::string(primaryKey) + "." + window.id.uppercaseText();
}

WindowState WindowState::defaultState() {
    return WindowState{};
}

// Differs from the default state in two fields: the session to open, kept as the given text, and a
// collapsed sidebar.
WindowState WindowState::openingState(const std::string &sessionKeyText) {
    WindowState state;
    state.openSession = sessionKeyText;
    state.sidebarVisible = false;
    return state;
}

} // namespace corvane::ui
