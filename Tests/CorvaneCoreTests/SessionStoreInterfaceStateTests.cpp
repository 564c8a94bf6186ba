/*
 * Checks that the store keeps interface state as UTF-8 text under exact keys through setUIState
 * and uiState: a value replaces the old one, std::nullopt deletes it, and a refused write changes
 * nothing.
 */
#include "StoreRowsFixture.h"

#include "model/Bytes.h"
#include "model/CorvaneError.h"

#include <gtest/gtest.h>

namespace corvane::core::testing {
namespace {

using StoreInterfaceStateTest = UserRecordsStoreTest;

TEST_F(StoreInterfaceStateTest, ValuesAreStoredReplacedAndDeletedByKey) {
    EXPECT_EQ(store.uiState("window"), std::nullopt);
    // Deleting a key that holds nothing must pass quietly.
    store.setUIState(std::nullopt, "window");

    store.setUIState(bytes::fromText(R"({"frame":[0,0,800,600]})"), "window");
    // The second key extends the first by one letter, so a match by prefix would show up below.
    store.setUIState(bytes::fromText("[]"), "windows");
    store.setUIState(bytes::fromText(R"({"frame":[1,1,1,1]})"), "window");
    EXPECT_EQ(store.uiState("window"), bytes::fromText(R"({"frame":[1,1,1,1]})"));
    EXPECT_EQ(store.uiState("windows"), bytes::fromText("[]"));

    // Empty bytes are a stored value, distinct from std::nullopt, which means no value.
    store.setUIState(Bytes{}, "windows");
    EXPECT_EQ(store.uiState("windows"), Bytes{});

    store.setUIState(std::nullopt, "window");
    EXPECT_EQ(store.uiState("window"), std::nullopt);
    EXPECT_EQ(store.uiState("windows"), Bytes{});
}

TEST_F(StoreInterfaceStateTest, BytesThatAreNotUtf8AreRefusedAndTheOldValueStays) {
    store.setUIState(bytes::fromText("\u00E9t\u00E9"), "window");
    try {
        // The byte 0xFF occurs in no UTF-8 sequence.
        store.setUIState(Bytes{'{', 0xFF, '}'}, "window");
        FAIL() << "bytes that are not UTF-8 were written";
    } catch (const CorvaneError &error) {
        EXPECT_EQ(error,
                  CorvaneError::databaseUnavailable("UI state for window is not UTF-8 text"));
    }
    EXPECT_EQ(store.uiState("window"), bytes::fromText("\u00E9t\u00E9"));
}

} // namespace
} // namespace corvane::core::testing
