/*
 * Stores two small records as JSON: the state of the console's conversation, in a file in the
 * console folder, and the phone log, under a key in the defaults store. Reading is forgiving in
 * both: data that is missing or malformed gives an absent state or an empty log, not an error.
 */
#include "CorvaneUI/Phone/PhoneConsoleRecords.h"

#include "CorvaneCore/System/AtomicFile.h"
#include "CorvaneUI/Platform/DefaultsStore.h"

#include "model/Json.h"

#include <QByteArray>

#include <fstream>
#include <sstream>

namespace corvane::ui {

namespace {

// A member that is missing or null reads as absent; one of another type spoils the file.
std::optional<std::string> member(const Json &object, std::string_view key) {
    const Json *value = json::optional(object, key);
    if (!value)
        return std::nullopt;
    // Throws for a value that is not a string; read below catches it and reports the whole state
    // as absent.
    return json::string(*value);
}

} // namespace

// Gives no value for an unreadable file, broken JSON or a member of the wrong type. A valid object
// that lacks some members still gives a state, with those fields empty.
std::optional<PhoneConsoleState> PhoneConsoleState::read(const std::filesystem::path &folder) {
    std::ifstream file(folder / fileName, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    try {
        const Json object = json::requireObject(json::parse(text.str()));
        PhoneConsoleState state;
        if (auto id = member(object, "sessionID"))
            state.sessionID = ProviderSessionID(*id);
        state.build = member(object, "build");
        state.helper = member(object, "helper");
        return state;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Empty fields are left out, which read takes as absent, so a state survives the round trip.
void PhoneConsoleState::write(const std::filesystem::path &folder) const {
    Json object = Json::object();
    if (sessionID)
        object["sessionID"] = sessionID->rawValue;
    if (build)
        object["build"] = *build;
    if (helper)
        object["helper"] = *helper;
    try {
        // Mode 0600 lets only the file's owner read and write it.
        core::AtomicFile file(folder / fileName, 0600);
        file.write(json::dump(object));
        file.commit();
    } catch (const std::exception &) {
        // The state is a convenience: without it the next launch starts a new conversation.
    }
}

namespace PhoneConsoleLog {

// Takes the log by value and returns the changed copy. The new entry goes to the front, so a log
// already holding limit entries briefly has one more, and the last, oldest one is cut.
std::vector<Entry> adding(std::string text, Date at, std::vector<Entry> log) {
    log.insert(log.begin(), Entry{Uuid::random(), at, std::move(text)});
    if (log.size() > limit)
        log.erase(log.begin() + limit, log.end());
    return log;
}

// Takes the log whole or not at all: one entry with a missing member, a wrong type or an
// unreadable id gives an empty log.
std::vector<Entry> read(const DefaultsStore *defaults) {
    if (!defaults)
        return {};
    const auto data = defaults->data(key);
    if (!data)
        return {};
    try {
        const Json array = json::parse(std::string_view(data->constData(), data->size()));
        if (!array.is_array())
            return {};
        std::vector<Entry> log;
        for (const Json &element : array) {
            json::requireObject(element);
            auto id = Uuid::parse(json::string(json::require(element, "id")));
            if (!id)
                return {};
            log.push_back(Entry{
                *id,
                date::fromSecondsSinceReferenceDate(json::number(json::require(element, "at"))),
                json::string(json::require(element, "text"))});
        }
        // Stored data may hold more than limit entries, since write does not trim; the front of
        // the list is kept.
        if (log.size() > limit)
            log.erase(log.begin() + limit, log.end());
        return log;
    } catch (const std::exception &) {
        return {};
    }
}

// Replaces the stored log, keeping the given order. Dates are written as seconds since the
// reference date, the unit read expects.
void write(const std::vector<Entry> &log, DefaultsStore *defaults) {
    if (!defaults)
        return;
    Json array = Json::array();
    for (const auto &entry : log)
        array.push_back(Json{{"id", entry.id.uppercaseText()},
                             {"at", date::secondsSinceReferenceDate(entry.at)},
                             {"text", entry.text}});
    const std::string text = json::dump(array);
    // This QByteArray constructor copies the bytes, so the stored data does not depend on the
    // local string.
    defaults->setData(key, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace PhoneConsoleLog

} // namespace corvane::ui
