/*
 * Checks that a session filter keeps its values exactly as given, and that equality and hashing
 * agree on filters that mean the same. It also covers the machine scope and the raw texts of the
 * sort orders.
 */
#include "ModelTestValues.h"
#include "model/Json.h"
#include "model/RawValueJson.h"
#include "model/SessionFilter.h"

#include <gtest/gtest.h>

using namespace corvane;
using Sort = SessionFilter::Sort;

namespace {

using corvane::modeltest::machineID;

SessionFilter filter(std::set<ProviderID> providers = {},
                     std::optional<MachineScope> machine = std::nullopt,
                     std::optional<int> limit = std::nullopt) {
    // These booleans are positional, so a swapped pair would still compile: five flags, then
    // pinnedFirst after the sort.
    return SessionFilter(std::move(providers), std::nullopt, std::move(machine), false, false,
                         false, false, false, Sort::lastActivity, true, limit);
}

std::size_t hashOf(const SessionFilter &f) {
    return std::hash<SessionFilter>{}(f);
}

} // namespace

TEST(SessionFilterTest, StoresEveryValueUnchanged) {
    // The limit of -5 shows that nothing is clamped on construction, so code that applies a limit
    // has to expect a negative one.
    SessionFilter f({ProviderID::codex}, ProjectKey(machineID("0123456789ab"), "/home/me/app/"),
                    MachineScope::machine(machineID("0123456789ab")), true, true, true, true, true,
                    Sort::name, false, -5);
    EXPECT_EQ(f.providers, std::set<ProviderID>{ProviderID::codex});
    // The raw text joins machine and path with a colon, and the trailing slash is gone.
    EXPECT_EQ(f.project->rawValue(), "0123456789ab:/home/me/app");
    EXPECT_EQ(f.machine, MachineScope::machine(machineID("0123456789ab")));
    EXPECT_TRUE(f.includeUnlisted && f.userProjectMembers && f.showArchived && f.archivedOnly &&
                f.pinnedOnly);
    EXPECT_EQ(f.sort, Sort::name);
    EXPECT_FALSE(f.pinnedFirst);
    EXPECT_EQ(f.limit, -5);

    f.sort = Sort::created;
    f.limit.reset();
    EXPECT_EQ(f.sort, Sort::created);
    EXPECT_FALSE(f.limit);
}

TEST(SessionFilterTest, EqualityAndHashing) {
    // std::set sorts its elements, so the order of insertion cannot reach equality or the hash.
    std::set<ProviderID> forward, backward;
    forward.insert(ProviderID::claudeCode);
    forward.insert(ProviderID::codex);
    backward.insert(ProviderID::codex);
    backward.insert(ProviderID::claudeCode);
    EXPECT_EQ(filter(forward), filter(backward));
    EXPECT_EQ(hashOf(filter(forward)), hashOf(filter(backward)));
    EXPECT_NE(filter(forward), filter({ProviderID::codex}));

    // No scope, this computer and a named remote computer are three distinct values.
    EXPECT_NE(filter({}, std::nullopt), filter({}, MachineScope::thisMac()));
    EXPECT_NE(filter({}, MachineScope::thisMac()),
              filter({}, MachineScope::machine(machineID("0123456789ab"))));
    EXPECT_EQ(filter({}, MachineScope::machine(machineID("0123456789ab"))),
              filter({}, MachineScope::machine(machineID("0123456789ab"))));

    // A limit of 0 is a value of its own and is not taken to mean unlimited.
    EXPECT_EQ(filter({}, std::nullopt, 0).limit, 0);
    EXPECT_NE(filter({}, std::nullopt, 0), filter({}, std::nullopt, std::nullopt));

    SessionFilter local = filter(), decomposed = filter();
    // The paths spell the accented letter differently, as one code point and as two. Since they
    // compare equal they must hash alike too, which hashing the differing bytes would not give.
    local.project = ProjectKey::local("/Users/me/Caf\u00e9");
    decomposed.project = ProjectKey::local("/Users/me/Cafe\u0301");
    EXPECT_EQ(local, decomposed);
    EXPECT_EQ(hashOf(local), hashOf(decomposed));
}

TEST(MachineScopeTest, NamesTheRemoteComputer) {
    // The scope of this computer carries no machine ID, so the optional has to be checked before
    // use.
    EXPECT_FALSE(MachineScope::thisMac().machine());
    auto remote = MachineScope::machine(machineID("0123456789ab"));
    EXPECT_EQ(remote.machine(), machineID("0123456789ab"));
}

TEST(SessionFilterSortTest, RawValues) {
    EXPECT_EQ(fromRawValue<Sort>("lastOpened"), Sort::lastOpened);
    for (const char *bad : {"LastOpened", "", "lastopened"})
        EXPECT_FALSE(fromRawValue<Sort>(bad));
    // Runs over allCases, so a sort order listed there is covered without a change here.
    for (auto sort : allCases<Sort>()) {
        EXPECT_EQ(rawValueFromJson<Sort>(rawValueToJson(sort)), sort);
    }
    // Decoding throws where the lookup above returns an empty optional.
    EXPECT_THROW(rawValueFromJson<Sort>(Json("Name")), DecodingError);
}
