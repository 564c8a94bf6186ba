/*
 * Checks how the main window's frame is found from saved state before its model exists. The rules
 * for choosing the frame are tested through ofMainWindow, which takes a lookup function and so can
 * run over a map; read is then tested against real files on disk. Both give an optional placement
 * holding an optional frame: an empty placement means the store could not be read, while a
 * placement without a frame means it was read and holds no frame to use.
 */
#include "CorvaneUI/Windows/SavedPlacement.h"

#include "CorvaneUI/Kit/WindowID.h"
#include "CorvaneUI/WindowModel/WindowState.h"
#include "CorvaneUI/Windows/WindowList.h"

#include "CorvaneCore/Database/SQLiteConnection.h"

#include "model/Json.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace corvane::ui {
namespace {

// Goes through the encoder of WindowState, so the stored text has the form the decoder expects and
// differs from the default state only in its frame.
std::string stateWithFrame(const std::string &frame) {
    WindowState state = WindowState::defaultState();
    state.frame = frame;
    return state.encoded();
}

// The first window's place follows what its restore will put back: its own saved frame, or that
// of the window whose place it takes when it had been closed at the last quit.
TEST(SavedPlacement, TheMainWindowsFrameIsTheOneItsRestorePutsBack) {
    // This identity has no opening session while the next one has. That difference decides what
    // happens when the window taken has saved nothing: the first falls back to the main window's
    // own frame, the second gives no frame.
    const WindowID taken =
        WindowID::fromJson(json::parse(R"({"id":"7D2A6A52-0B4D-4C8E-9F43-1D2E3F405162"})"));
    const WindowID openedForSession = WindowID::fromJson(
        json::parse(R"({"id":"1D2A6A52-0B4D-4C8E-9F43-1D2E3F405162","opening":"claude:abc"})"));
    const std::string own = stateWithFrame("10 20 800 600 0 0 1920 1080");
    const std::string theirs = stateWithFrame("30 40 700 500 0 0 1920 1080");
    struct Case {
        const char *what;
        std::map<std::string, std::string> stored;
        std::optional<std::string> frame;
    };
    // The stored keys steer the choice. With the closed flag set, the first listed window's state
    // is looked up under its own key, so 30 40 700 500 wins over the main window's 10 20 800 600.
    // The last case leaves the flag out, and the same list and state then have no effect.
    const Case cases[] = {
        {"nothing saved", {}, std::nullopt},
        {"its own frame", {{"window", own}}, "10 20 800 600 0 0 1920 1080"},
        {"a state without a frame",
         {{"window", WindowState::defaultState().encoded()}},
         std::nullopt},
        {"a state that does not decode", {{"window", "{\"frame\": 7}"}}, std::nullopt},
        {"closed while another stayed: that one's frame",
         {{"window", own},
          {WindowList::primaryClosedKey, "true"},
          {WindowList::openWindowsKey, WindowList::encoded({taken})},
          {WindowState::stateKey(taken), theirs}},
         "30 40 700 500 0 0 1920 1080"},
        {"the window taken saved nothing and was opened for a session: no frame",
         {{"window", own},
          {WindowList::primaryClosedKey, "true"},
          {WindowList::openWindowsKey, WindowList::encoded({openedForSession})}},
         std::nullopt},
        {"the window taken saved nothing: its own frame",
         {{"window", own},
          {WindowList::primaryClosedKey, "true"},
          {WindowList::openWindowsKey, WindowList::encoded({taken})}},
         "10 20 800 600 0 0 1920 1080"},
        {"not closed: the other windows do not count",
         {{"window", own},
          {WindowList::openWindowsKey, WindowList::encoded({taken})},
          {WindowState::stateKey(taken), theirs}},
         "10 20 800 600 0 0 1920 1080"},
    };
    for (const Case &c : cases) {
        // The lookup answers nullopt for a key that is not stored, which is how a case leaves
        // something unsaved.
        const auto placement = SavedPlacement::ofMainWindow(
            [&c](const std::string &key) -> std::optional<std::string> {
                const auto found = c.stored.find(key);
                if (found == c.stored.end())
                    return std::nullopt;
                return found->second;
            });
        // Has to stop the test on failure, since the next line dereferences the placement.
        ASSERT_TRUE(placement.has_value()) << c.what;
        EXPECT_EQ(placement->frame, c.frame) << c.what;
    }
    // A store that cannot be read leaves the placement to the window's model.
    EXPECT_FALSE(
        SavedPlacement::ofMainWindow([](const std::string &) -> std::optional<std::string> {
            // An exception from the lookup must not escape ofMainWindow; it turns into an empty
            // placement, unlike a missing key, which still gives a placement.
            throw std::runtime_error("database is locked");
        }));
}

// Read from the store's file: a first start has none and nothing to wait for; a file that holds
// the state gives its frame; a file that is no store gives nothing known.
TEST(SavedPlacement, IsReadStraightFromTheStoresFile) {
    QTemporaryDir folder;
    const std::filesystem::path database = folder.path().toStdString() + "/corvane.sqlite";
    // The file does not exist yet, so this must come before the block that creates it.
    const auto none = SavedPlacement::read(database);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->frame, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(database)) << "reading made the file";

    {
        // The inner scope closes the connection before the file is read again.
        auto db = core::SQLiteConnection::open(database.string(),
                                               core::SQLiteConnection::OpenMode::readWriteCreate);
        db->execute("CREATE TABLE ui_state (key TEXT PRIMARY KEY, json TEXT NOT NULL)");
        db->execute("INSERT INTO ui_state (key, json) VALUES ('window', ?)",
                    stateWithFrame("5 6 900 700 0 0 1920 1080"));
    }
    const auto saved = SavedPlacement::read(database);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->frame, "5 6 900 700 0 0 1920 1080");

    const std::filesystem::path garbage = folder.path().toStdString() + "/garbage.sqlite";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(garbage) << "not a database at all, only words";
    EXPECT_FALSE(SavedPlacement::read(garbage).has_value());
}

} // namespace
} // namespace corvane::ui
