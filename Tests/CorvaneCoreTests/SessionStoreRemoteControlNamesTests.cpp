/*
 * Checks how the store keeps remote control names by conversation and machine: whether a later
 * name replaces an earlier one, and whether names for different machines stay apart. Each test
 * records and reads through the store, then queries the table for the times or machine values that
 * the lookup does not return.
 */
#include "StoreRowsFixture.h"

#include <gtest/gtest.h>

namespace corvane::core::testing {
namespace {

using StoreRemoteControlNamesTest = UserRecordsStoreTest;

TEST_F(StoreRemoteControlNamesTest, ReplacingDecidesWhetherANewNameWins) {
    const auto first = date::fromSecondsSince1970(1'700'000'000.5);
    const auto second = date::fromSecondsSince1970(1'700'000'100);
    EXPECT_EQ(store.remoteControlName("conv", std::nullopt), std::nullopt);

    store.recordRemoteControlName("swift-otter", "conv", std::nullopt, first, false);
    // With false as the last argument an existing name stays, together with its time; the same
    // call with true below replaces both.
    store.recordRemoteControlName("calm-heron", "conv", std::nullopt, second, false);
    EXPECT_EQ(store.remoteControlName("conv", std::nullopt), "swift-otter");
    EXPECT_EQ(value<double>("SELECT named_at FROM remote_control_names"), 1'700'000'000.5);

    store.recordRemoteControlName("calm-heron", "conv", std::nullopt, second, true);
    EXPECT_EQ(store.remoteControlName("conv", std::nullopt), "calm-heron");
    EXPECT_EQ(value<double>("SELECT named_at FROM remote_control_names"), 1'700'000'100.0);
}

TEST_F(StoreRemoteControlNamesTest, EachMachineKeepsItsOwnName) {
    auto machine = MachineID::fromRawValue("0123456789ab");
    store.recordRemoteControlName("here-name", "conv", std::nullopt, date::fromSecondsSince1970(1),
                                  true);
    // False still writes here, because this machine has no name yet.
    store.recordRemoteControlName("there-name", "conv", machine, date::fromSecondsSince1970(2),
                                  false);
    EXPECT_EQ(store.remoteControlName("conv", std::nullopt), "here-name");
    EXPECT_EQ(store.remoteControlName("conv", machine), "there-name");
    // A machine with nothing recorded does not fall back to here-name.
    EXPECT_EQ(store.remoteControlName("conv", MachineID::fromRawValue("ba9876543210")),
              std::nullopt);
    EXPECT_EQ(values<std::string>("SELECT machine FROM remote_control_names ORDER BY machine"),
              (std::vector<std::string>{"", "0123456789ab"}));
}

} // namespace
} // namespace corvane::core::testing
