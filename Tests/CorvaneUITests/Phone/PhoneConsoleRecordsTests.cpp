/*
 * Checks what the phone console keeps between runs: a small JSON state file in a folder and a log
 * of notes in the defaults store. Both are written through the real code and read back, then fed
 * damaged or foreign input, which must read as nothing instead of raising an error. The last test
 * uses two consoles that share one defaults store, so the log has to travel by way of storage and
 * not memory.
 */
#include "Phone/PhoneConsoleFixture.h"

#include "CorvaneUI/Phone/PhoneConsoleRecords.h"

#include "model/Json.h"

#include <fstream>

namespace corvane::ui::testing {
namespace {

// The stream is a temporary, so the file is flushed and closed when the statement ends and a read
// right after it sees the whole text.
void writeFile(const std::filesystem::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(PhoneConsoleRecords, TheStateFileReadsMemberByMember) {
    QTemporaryDir temp;
    const std::filesystem::path folder = temp.path().toStdString();
    EXPECT_FALSE(PhoneConsoleState::read(folder)) << "no file, no state";

    const struct {
        std::string text;
        std::optional<PhoneConsoleState> state;
    } cases[] = {
        {"{}", PhoneConsoleState{}},
        {R"({"sessionID":null})", PhoneConsoleState{}},
        {R"({"sessionID":"abc","build":"1.2 40","other":5})",
         PhoneConsoleState{ProviderSessionID("abc"), "1.2 40", std::nullopt}},
        {R"({"sessionID":7})", std::nullopt},
        {"[]", std::nullopt},
        {"{\"sessionID\":", std::nullopt},
    };
    // An unknown member and a null are tolerated, while a wrong type, a non-object or cut-off JSON
    // makes the whole read fail. The cases overwrite one and the same file.
    for (const auto &c : cases) {
        writeFile(folder / "state.json", c.text);
        EXPECT_EQ(PhoneConsoleState::read(folder), c.state) << c.text;
    }

    const PhoneConsoleState state{ProviderSessionID("s-1"), std::nullopt, "/opt/hook"};
    state.write(folder);
    EXPECT_EQ(PhoneConsoleState::read(folder), state);
    std::ifstream file(folder / "state.json");
    const Json written = json::parse(std::string(std::istreambuf_iterator<char>(file), {}));
    EXPECT_FALSE(written.contains("build")) << "an absent field is left out, not null";
    // It names the user's console conversation: theirs alone, whatever the umask.
    EXPECT_EQ(std::filesystem::status(folder / "state.json").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A folder that is not there: nothing is written, nothing is thrown.
    state.write(folder / "missing");
}

TEST(PhoneConsoleRecords, TheLogKeepsTwentyNewestFirstAndADamagedOneReadsEmpty) {
    QTemporaryDir temp;
    DefaultsStore defaults((temp.path() + "/defaults.json").toStdString());
    std::vector<PhoneConsoleLog::Entry> log;
    // Nineteen notes stay under the limit of twenty. The two added below would make twenty-one, so
    // note 0, the oldest, falls off the end and note 1 becomes the last.
    for (int n = 0; n < 19; ++n)
        log = PhoneConsoleLog::adding("note " + std::to_string(n), at(n), log);
    EXPECT_EQ(log.size(), 19u);
    log = PhoneConsoleLog::adding("twentieth", at(19), log);
    log = PhoneConsoleLog::adding("newest", at(20), log);
    ASSERT_EQ(log.size(), 20u);
    EXPECT_EQ(log.front().text, "newest");
    EXPECT_EQ(log.back().text, "note 1");

    PhoneConsoleLog::write(log, &defaults);
    EXPECT_EQ(PhoneConsoleLog::read(&defaults), log);
    const auto stored = defaults.data(PhoneConsoleLog::key);
    ASSERT_TRUE(stored);
    const Json array = json::parse(stored->toStdString());
    EXPECT_EQ(array[0]["id"].get<std::string>(), log[0].id.uppercaseText());
    // The entry was made at(20), and its time is stored as a plain number of seconds.
    EXPECT_DOUBLE_EQ(array[0]["at"].get<double>(), 20);

    // One entry without a time spoils the whole stored log.
    Json damaged = array;
    damaged[3].erase("at");
    const std::string text = json::dump(damaged);
    defaults.setData(PhoneConsoleLog::key, QByteArray(text.data(), text.size()));
    EXPECT_TRUE(PhoneConsoleLog::read(&defaults).empty());
    defaults.setString(PhoneConsoleLog::key, "[]");
    EXPECT_TRUE(PhoneConsoleLog::read(&defaults).empty()) << "a string is no data value";
    EXPECT_TRUE(PhoneConsoleLog::read(nullptr).empty());
}

TEST(PhoneConsoleRecords, TheConsoleStoresEveryNoteAndReadsTheLogBack) {
    PhoneConsoleFixture f;
    f.console->note("Made x in ~/Projects");
    f.console->note("Started a session in x");
    PhoneConsole::Services services;
    services.defaults = &f.defaults;
    services.clock = f.clock.get();
    // It gets the first console's defaults and clock and nothing else, so what it lists can come
    // from storage alone.
    PhoneConsole again(services);
    ASSERT_EQ(again.log().size(), 2u);
    EXPECT_EQ(again.log()[0].text, "Started a session in x");
    EXPECT_EQ(again.log()[0].at, f.clock->now());
}

} // namespace
} // namespace corvane::ui::testing
