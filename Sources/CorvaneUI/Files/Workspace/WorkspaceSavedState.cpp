/*
 * Turns the saved workspace into JSON and back, keeping an absent field distinct from an empty
 * one. The helpers at the top work in pairs: the writers skip a field without a value and the
 * readers return none for it, while paths are encoded on the way out and decoded on the way in,
 * map names included. Each fromJson builds a local state and returns it only when every part
 * decoded, so an exception leaves no half-read state behind. A change to a key or text on one side
 * needs the same change on the other.
 */
#include "CorvaneUI/Files/Workspace/WorkspaceSavedState.h"

#include "CorvaneUI/Files/Workspace/StoredPathText.h"

#include "model/Json.h"

namespace corvane::ui {

namespace {

using Texts = WorkspaceSavedState::Texts;

// Every text of the saved workspace is a path, and a path need not be UTF-8: each is stored
// through StoredPathText.
std::string pathOf(const Json &value) {
    return StoredPathText::decoded(json::string(value));
}

std::optional<std::string> optionalPath(const Json &object, std::string_view key) {
    const std::optional<std::string> text = json::optionalString(object, key);
    return text ? std::optional(StoredPathText::decoded(*text)) : std::nullopt;
}

Json pathsJson(const Texts &paths) {
    // Created as an array up front, so an empty list is stored as [] and read back as an empty
    // list, not as none.
    Json out = Json::array();
    for (const std::string &path : paths)
        out.push_back(StoredPathText::encoded(path));
    return out;
}

// This overload and the next let putMap write both kinds of map: the value type picks a single
// text or an array.
Json pathJson(const std::string &path) {
    return StoredPathText::encoded(path);
}

Json pathJson(const Texts &paths) {
    return pathsJson(paths);
}

Texts textListOf(const Json &value) {
    // A lone text is refused too, not read as a list of one. Inside the loop, one entry that fails
    // to decode fails the whole list.
    if (!value.is_array())
        throw DecodingError::typeMismatch("Expected an array of texts.");
    Texts texts;
    for (const Json &entry : value)
        texts.push_back(pathOf(entry));
    return texts;
}

std::optional<Texts> optionalTextList(const Json &object, std::string_view key) {
    const Json *value = json::optional(object, key);
    return value ? std::optional(textListOf(*value)) : std::nullopt;
}

// T appears only in the result, so callers name it, and `read` must fit it: pathOf for a map of
// texts, textListOf for a map of lists.
template <class T, class Read>
std::optional<std::map<std::string, T>> optionalMap(const Json &object, std::string_view key,
                                                    Read read) {
    const Json *value = json::optional(object, key);
    if (!value)
        return std::nullopt;
    std::map<std::string, T> out;
    for (const auto &[name, entry] : json::requireObject(*value).items())
        out.emplace(StoredPathText::decoded(name), read(entry));
    return out;
}

void putTextList(Json &object, const char *key, const std::optional<Texts> &texts) {
    if (texts)
        object[key] = pathsJson(*texts);
}

template <class T>
void putMap(Json &object, const char *key, const std::optional<std::map<std::string, T>> &map) {
    if (!map)
        return;
    Json entries = Json::object();
    // Names are paths as well, so they are encoded like the values; optionalMap undoes exactly
    // this.
    for (const auto &[name, value] : *map)
        entries[StoredPathText::encoded(name)] = pathJson(value);
    object[key] = std::move(entries);
}

} // namespace

Json WorkspaceRemoteRootState::toJson() const {
    Json object = Json::object();
    object["machine"] = machine.rawValue();
    object["root"] = StoredPathText::encoded(root);
    // A list that is none adds no key, while an empty one adds [], so both survive a round trip.
    putTextList(object, "openTabs", openTabs);
    putTextList(object, "previewTabs", previewTabs);
    putTextList(object, "expandedFolders", expandedFolders);
    if (openFile)
        object["openFile"] = StoredPathText::encoded(*openFile);
    return object;
}

WorkspaceRemoteRootState WorkspaceRemoteRootState::fromJson(const Json &value) {
    const Json &object = json::requireObject(value);
    // The two required fields are read first, so an object lacking either throws before the
    // optional ones are looked at.
    WorkspaceRemoteRootState state{MachineID::fromJson(json::require(object, "machine")),
                                   StoredPathText::decoded(json::requireString(object, "root"))};
    state.openTabs = optionalTextList(object, "openTabs");
    state.previewTabs = optionalTextList(object, "previewTabs");
    state.expandedFolders = optionalTextList(object, "expandedFolders");
    state.openFile = optionalPath(object, "openFile");
    return state;
}

Json WorkspaceSavedState::toJson() const {
    Json object = Json::object();
    json::putOptional(object, "panelVisible", panelVisible);
    json::putOptional(object, "panelWidth", panelWidth);
    // These two words are the ones fromJson accepts; a new placement needs a branch in both
    // places, as any other value is written as "beside".
    if (placement)
        object["placement"] = *placement == WorkspacePlacement::below ? "below" : "beside";
    json::putOptional(object, "editorFraction", editorFraction);
    putMap(object, "openFiles", openFiles);
    putMap(object, "openTabs", openTabs);
    putMap(object, "expandedFolders", expandedFolders);
    putMap(object, "previewTabs", previewTabs);
    // An empty list of remote roots still writes the key, with [] as its value.
    if (remoteRoots) {
        Json roots = Json::array();
        for (const auto &root : *remoteRoots)
            roots.push_back(root.toJson());
        object["remoteRoots"] = std::move(roots);
    }
    return object;
}

WorkspaceSavedState WorkspaceSavedState::fromJson(const Json &value) {
    const Json &object = json::requireObject(value);
    WorkspaceSavedState state;
    if (const Json *visible = json::optional(object, "panelVisible"))
        state.panelVisible = json::boolean(*visible);
    if (const Json *width = json::optional(object, "panelWidth"))
        state.panelWidth = json::number(*width);
    // An absent placement stays none, but an unknown word fails the whole state instead of falling
    // back to a default.
    if (const Json *placement = json::optional(object, "placement")) {
        const std::string text = json::string(*placement);
        if (text == "below")
            state.placement = WorkspacePlacement::below;
        else if (text == "beside")
            state.placement = WorkspacePlacement::beside;
        else
            throw DecodingError::corrupted("Unknown placement \"" + text + "\".");
    }
    if (const Json *fraction = json::optional(object, "editorFraction"))
        state.editorFraction = json::number(*fraction);
    state.openFiles = optionalMap<std::string>(object, "openFiles", pathOf);
    state.openTabs = optionalMap<Texts>(object, "openTabs", textListOf);
    state.expandedFolders = optionalMap<Texts>(object, "expandedFolders", textListOf);
    state.previewTabs = optionalMap<Texts>(object, "previewTabs", textListOf);
    if (const Json *roots = json::optional(object, "remoteRoots")) {
        if (!roots->is_array())
            throw DecodingError::typeMismatch("Expected an array of remote roots.");
        // Collected apart and moved in at the end. One root that does not decode throws out of the
        // loop, so the good ones beside it are not returned either.
        std::vector<WorkspaceRemoteRootState> decoded;
        for (const Json &root : *roots)
            decoded.push_back(WorkspaceRemoteRootState::fromJson(root));
        state.remoteRoots = std::move(decoded);
    }
    return state;
}

} // namespace corvane::ui
