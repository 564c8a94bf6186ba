/*
 * Holds the application's settings in memory and writes changes through to the defaults store. The
 * constructor loads the values, with a fallback for what is missing or unusable; after that the
 * getters answer from the fields through `track`, and the setters go through `assign` or `mutate`
 * with the matching changed signal, then write the store, then call the setting's callback where
 * it has one. Executable paths are compared with those found at start, and extra arguments carry a
 * revision number that grows with each change.
 */
#include "CorvaneUI/App/AppSettings.h"

#include "CorvaneUI/App/ExtraArguments.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Platform/DefaultsStore.h"

#include "model/RawValueEnum.h"

#include <array>
#include <string_view>

namespace corvane::ui {

namespace {

constexpr std::string_view optionAsMetaKey = "OptionAsMeta";
constexpr std::string_view programsMayCopyKey = "ProgramsMayCopy";
constexpr std::string_view foldsEarlierSessionsKey = "FoldsEarlierSessions";
constexpr std::string_view phoneConsoleKey = "PhoneConsole";
constexpr std::string_view newFoldersParentKey = "PhoneConsole.NewFoldersParent";

std::string executableKey(ProviderID provider) {
    return "Executable." + std::string(rawValue(provider));
}

std::string extraArgumentsKey(ProviderID provider) {
    return "ExtraArguments." + std::string(rawValue(provider));
}

// A folder is held as a folder path (ending in "/") so that "/a/b" and "/a/b/" are one value;
// it is written without the slash.
std::filesystem::path asFolder(const std::filesystem::path &path) {
    // Appending an empty component adds the slash: "/a/b" becomes "/a/b/", while "/a/b/" has no
    // file name and stays as it is.
    return path.has_filename() ? path / "" : path;
}

std::string folderText(const std::filesystem::path &folder) {
    std::string text = folder.string();
    // The length check keeps the root "/" from becoming an empty string, which the constructor
    // would read as no setting.
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::optional<std::string> nonEmptyString(const DefaultsStore &defaults, std::string_view key) {
    auto text = defaults.string(key);
    if (!text || text->empty())
        return std::nullopt;
    return text;
}

} // namespace

// Guards both the load and the setter, so `optionAsMeta_` holds one of these four words.
bool AppSettings::isOptionAsMetaRawValue(std::string_view text) {
    return text == "left" || text == "right" || text == "both" || text == "neither";
}

AppSettings::AppSettings(DefaultsStore &defaults, const std::filesystem::path &home,
                         QObject *parent)
    : ObservableObject(parent), defaults_(defaults) {
    // Fields are set directly while loading, so nothing is written back and no callback runs.
    phoneConsole_ = defaults.boolean(phoneConsoleKey).value_or(true);
    const auto parentPath = nonEmptyString(defaults, newFoldersParentKey);
    newFoldersParent_ =
        parentPath ? std::filesystem::path(*parentPath) / "" : defaultNewFoldersParent(home);
    const auto option = defaults.string(optionAsMetaKey);
    optionAsMeta_ = option && isOptionAsMetaRawValue(*option) ? *option : "left";
    programsMayCopy_ = defaults.boolean(programsMayCopyKey).value_or(true);
    foldsEarlierSessions_ = defaults.boolean(foldsEarlierSessionsKey).value_or(true);
    executableOverrides_ = executableOverrides(defaults);
    // The overrides as they stood at start, against which executableChangeIsPending compares.
    executableOverridesInEffect_ = executableOverrides_;
    for (ProviderID provider : allProviderIDs)
        if (auto text = nonEmptyString(defaults, extraArgumentsKey(provider)))
            extraArgumentsText_[provider] = *text;
}

std::filesystem::path AppSettings::defaultNewFoldersParent(const std::filesystem::path &home) {
    return home / "Corvane" / "Projects" / "";
}

AppSettings::Executables AppSettings::executableOverrides(const DefaultsStore &defaults) {
    Executables overrides;
    for (ProviderID provider : allProviderIDs)
        if (auto path = nonEmptyString(defaults, executableKey(provider)))
            overrides[provider] = *path;
    return overrides;
}

std::optional<std::vector<std::string>> AppSettings::arguments(std::string_view text) {
    return ExtraArguments::parse(text);
}

const std::string &AppSettings::optionAsMeta() const {
    return track(optionAsMeta_, &AppSettings::optionAsMetaChanged);
}

bool AppSettings::programsMayCopy() const {
    return track(programsMayCopy_, &AppSettings::programsMayCopyChanged);
}

bool AppSettings::foldsEarlierSessions() const {
    return track(foldsEarlierSessions_, &AppSettings::foldsEarlierSessionsChanged);
}

bool AppSettings::phoneConsole() const {
    return track(phoneConsole_, &AppSettings::phoneConsoleChanged);
}

const std::filesystem::path &AppSettings::newFoldersParent() const {
    return track(newFoldersParent_, &AppSettings::newFoldersParentChanged);
}

const AppSettings::Executables &AppSettings::executableOverrides() const {
    return track(executableOverrides_, &AppSettings::executableOverridesChanged);
}

bool AppSettings::executableChangeIsPending() const {
    // Setting a program and then restoring the earlier choice leaves nothing pending, as the whole
    // maps are compared.
    return executableOverrides() != executableOverridesInEffect_;
}

const AppSettings::ArgumentTexts &AppSettings::extraArgumentsText() const {
    return track(extraArgumentsText_, &AppSettings::extraArgumentsTextChanged);
}

AppSettings::Arguments AppSettings::extraArguments() const {
    Arguments arguments;
    for (const auto &[provider, text] : extraArgumentsText()) {
        // A text that does not parse, or holds no words, gives the provider no entry here, though
        // extraArgumentsText still returns it.
        auto words = ExtraArguments::parse(text);
        if (words && !words->empty())
            arguments[provider] = std::move(*words);
    }
    return arguments;
}

void AppSettings::setOptionAsMeta(const std::string &rawValue) {
    // An unknown word stops here before `assign` runs, and when `assign` returns false the store
    // and the callback are left alone.
    if (!isOptionAsMetaRawValue(rawValue) ||
        !assign(optionAsMeta_, rawValue, &AppSettings::optionAsMetaChanged))
        return;
    defaults_.setString(optionAsMetaKey, rawValue);
    if (onOptionAsMetaChange)
        onOptionAsMetaChange(rawValue);
}

void AppSettings::setProgramsMayCopy(bool value) {
    if (!assign(programsMayCopy_, value, &AppSettings::programsMayCopyChanged))
        return;
    defaults_.setBoolean(programsMayCopyKey, value);
    if (onProgramsMayCopyChange)
        onProgramsMayCopyChange(value);
}

void AppSettings::setFoldsEarlierSessions(bool value) {
    if (assign(foldsEarlierSessions_, value, &AppSettings::foldsEarlierSessionsChanged))
        defaults_.setBoolean(foldsEarlierSessionsKey, value);
}

void AppSettings::setPhoneConsole(bool value) {
    if (!assign(phoneConsole_, value, &AppSettings::phoneConsoleChanged))
        return;
    defaults_.setBoolean(phoneConsoleKey, value);
    if (onPhoneConsoleChange)
        onPhoneConsoleChange(value);
}

void AppSettings::setNewFoldersParent(const std::filesystem::path &folder) {
    if (assign(newFoldersParent_, asFolder(folder), &AppSettings::newFoldersParentChanged))
        defaults_.setString(newFoldersParentKey, folderText(folder));
}

// No override is stored as no key at all, not as an empty text. The overrides in effect are left
// as they were, so executableChangeIsPending can answer true afterwards.
void AppSettings::setExecutable(const std::optional<std::filesystem::path> &program,
                                ProviderID provider) {
    mutate(
        executableOverrides_,
        [&](Executables &overrides) {
            if (program)
                overrides[provider] = *program;
            else
                overrides.erase(provider);
        },
        &AppSettings::executableOverridesChanged);
    if (program)
        defaults_.setString(executableKey(provider), program->string());
    else
        defaults_.remove(executableKey(provider));
}

void AppSettings::setExtraArguments(const std::string &text, ProviderID provider) {
    const auto current = extraArgumentsText_.find(provider);
    // The conditional yields a copy in both cases, whose life the reference extends; it does not
    // point into the map that `mutate` changes below.
    const std::string &currentText =
        current == extraArgumentsText_.end() ? std::string() : current->second;
    if (text == currentText)
        return;
    mutate(
        extraArgumentsText_,
        [&](ArgumentTexts &texts) {
            // Clearing the text removes the entry and the key, matching the load, which skips
            // empty texts.
            if (text.empty())
                texts.erase(provider);
            else
                texts[provider] = text;
        },
        &AppSettings::extraArgumentsTextChanged);
    if (text.empty())
        defaults_.remove(extraArgumentsKey(provider));
    else
        defaults_.setString(extraArgumentsKey(provider), text);
    // Raised before the callback, so that the callback carries the new number; an unchanged text
    // has returned above and uses up none.
    ++extraArgumentsRevision_;
    if (onExtraArgumentsChange)
        onExtraArgumentsChange(extraArguments(), extraArgumentsRevision_);
}

QCoro::Task<> AppSettings::deliverExtraArguments(ArgumentsConsumer consumer) {
    // Installed before the first wait, so a change made while the first delivery is under way is
    // delivered too. The two may then overlap, and the revision tells which is newer. The callback
    // holds its own copy of `consumer`, as it outlives this coroutine.
    onExtraArgumentsChange = [consumer](const Arguments &arguments, int revision) {
        detach(consumer(arguments, revision), "delivering extra arguments");
    };
    co_await consumer(extraArguments(), extraArgumentsRevision_);
}

} // namespace corvane::ui
