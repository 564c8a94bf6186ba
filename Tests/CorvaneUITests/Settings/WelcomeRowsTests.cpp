/*
 * Checks how WelcomeRows narrows the session and group lists to this computer, finds the most
 * recent row that a caller accepts, and reuses an earlier result. Lists are passed behind shared
 * pointers because the identity of a list, not its contents, decides whether it is shared and
 * whether a result can be used again. That is why several tests compare addresses instead of rows.
 */
#include "WindowModel/SessionRows.h"

#include "CorvaneUI/Settings/WelcomeRows.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::SessionRow;

// The parsed result is dereferenced at once, so the text must be in a form that fromRawValue
// accepts.
const MachineID elsewhere = *MachineID::fromRawValue("0123456789ab");

// Machine and provider are both read from the key, so a row cannot contradict its own key. A key
// without a known provider is given Claude Code.
SessionSummary row(const std::string &key, double activity) {
    const SessionKey parsed = *SessionKey::fromRawValue(key);
    return SessionRow{.key = key,
                      .projectMachine = parsed.machine(),
                      .lastActivity = activity,
                      .provider = parsed.provider().value_or(ProviderID::claudeCode)}
        .summary();
}

// The part after the @ places the session on another machine: remoteRow("r", 9) gets the key
// claude:r@0123456789ab.
SessionSummary remoteRow(const std::string &id, double activity) {
    return row("claude:" + id + "@" + elsewhere.rawValue(), activity);
}

std::vector<std::string> keysOf(const std::vector<SessionSummary> &rows) {
    std::vector<std::string> keys;
    for (const SessionSummary &summary : rows)
        keys.push_back(summary.key().rawValue());
    return keys;
}

WelcomeRows::Rows listOf(std::vector<SessionSummary> rows) {
    return std::make_shared<const std::vector<SessionSummary>>(std::move(rows));
}

TEST(WelcomeRows, KeepsTheRowsAndGroupsHereInListOrderSharingAListThatIsAllHere) {
    auto here = listOf({row("claude:a", 1), row("codex:b", 2), row("claude:c", 3)});
    auto groups = std::make_shared<const std::vector<ProjectGroup>>(ProjectGroup::group(*here));
    auto all = WelcomeRows::of(here, groups);
    EXPECT_EQ(&all->rows(), here.get()) << "a list all here is not copied";
    EXPECT_EQ(&all->groups(), groups.get());
    EXPECT_EQ(all->providers(), (std::set{ProviderID::claudeCode, ProviderID::codex}));

    // The remote rows stand before and between the local ones and are more recent. What is left
    // must keep list order, a before c, although c has the later activity.
    auto mixed =
        listOf({remoteRow("r", 9), row("claude:a", 1), remoteRow("s", 8), row("claude:c", 3)});
    auto mixedGroups =
        std::make_shared<const std::vector<ProjectGroup>>(ProjectGroup::group(*mixed));
    auto some = WelcomeRows::of(mixed, mixedGroups);
    EXPECT_EQ(keysOf(some->rows()), (std::vector<std::string>{"claude:a", "claude:c"}));
    EXPECT_EQ(some->providers(), std::set{ProviderID::claudeCode});
    for (const ProjectGroup &group : some->groups())
        EXPECT_FALSE(group.project && group.project->machine);
    EXPECT_LT(some->groups().size(), mixedGroups->size());

    // A missing list is treated as an empty one, so callers need not create one before the first
    // load.
    auto none = WelcomeRows::of(nullptr, nullptr);
    EXPECT_TRUE(none->rows().empty());
    EXPECT_TRUE(none->groups().empty());
    EXPECT_TRUE(none->providers().empty());
}

TEST(WelcomeRows, TheMostRecentRowTakenIsTheNewestFirstInListOrderAmongEquals) {
    // The remote row has the highest activity, 9, but is filtered out beforehand, so the newest
    // candidate is the one with 7.
    auto list = listOf({row("claude:old", 1), row("claude:tie1", 5), row("claude:new", 7),
                        row("claude:tie2", 5), remoteRow("far", 9)});
    auto rows = WelcomeRows::of(list, nullptr);
    struct Case {
        const char *what;
        std::set<std::string> refused;
        std::optional<std::string> taken;
    } cases[] = {
        {"the newest here", {}, "claude:new"},
        {"of two alike, the first listed", {"claude:new"}, "claude:tie1"},
        {"the other of two alike", {"claude:new", "claude:tie1"}, "claude:tie2"},
        {"the oldest, last", {"claude:new", "claude:tie1", "claude:tie2"}, "claude:old"},
        {"none taken", {"claude:new", "claude:tie1", "claude:tie2", "claude:old"}, std::nullopt},
    };
    for (const Case &c : cases) {
        std::vector<std::string> asked;
        // Returning false sends the search on to the next most recent row. Logging each question
        // shows the order of the search and that it ends at the first row accepted: with two
        // refused, three are asked; with all four refused, four are asked and the result is null.
        const SessionSummary *found = rows->mostRecent([&](const SessionSummary &summary) {
            asked.push_back(summary.key().rawValue());
            return !c.refused.contains(summary.key().rawValue());
        });
        EXPECT_EQ(found ? std::optional(found->key().rawValue()) : std::nullopt, c.taken) << c.what;
        EXPECT_EQ(asked.size(), c.refused.size() + (c.taken ? 1 : 0))
            << c.what << ": asks no row past the one it takes";
    }
}

TEST(WelcomeRows, IsMadeAgainOnlyForAnotherList) {
    auto list = listOf({row("claude:a", 1)});
    auto groups = std::make_shared<const std::vector<ProjectGroup>>(ProjectGroup::group(*list));
    auto made = WelcomeRows::of(list, groups);
    // The third argument is the previous result. When both list pointers are the same as before,
    // that very object comes back.
    EXPECT_EQ(WelcomeRows::of(list, groups, made), made);
    EXPECT_EQ(WelcomeRows::of(nullptr, nullptr, WelcomeRows::none())->rows().size(), 0u);

    // An equal list delivered anew is another list: its rows may be other copies.
    auto equal = listOf(*list);
    auto again = WelcomeRows::of(equal, groups, made);
    EXPECT_NE(again, made);
    EXPECT_EQ(&again->rows(), equal.get());
    // The session list is unchanged here; a new group list alone is enough to make the result
    // anew.
    auto regrouped = std::make_shared<const std::vector<ProjectGroup>>(*groups);
    EXPECT_NE(WelcomeRows::of(list, regrouped, made), made);

    // A list with rows elsewhere is copied and only remembered: once it is freed, another list
    // (perhaps at its address) is not taken for it.
    auto mixed = listOf({row("claude:a", 1), remoteRow("r", 2)});
    // The copy owns its rows, so it outlives the list released on the next line.
    auto copied = WelcomeRows::of(mixed, nullptr);
    mixed.reset();
    auto later = listOf({row("claude:b", 2), remoteRow("r", 2)});
    EXPECT_EQ(keysOf(WelcomeRows::of(later, nullptr, copied)->rows()),
              std::vector<std::string>{"claude:b"});
}

} // namespace
} // namespace corvane::ui
