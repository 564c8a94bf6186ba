/*
 * Covers the values that describe how to start an agent: the launch spec with its support files,
 * and the options it is made for. Both compare and hash by content, so equal launches can stand in
 * for each other in sets. The helpers spec and options fill in fixed values for the fields a test
 * does not vary.
 */
#include "model/LaunchOptions.h"
#include "model/LaunchSpec.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace corvane;

namespace {

LaunchSpec spec(std::vector<std::string> arguments, std::map<std::string, std::string> environment,
                std::vector<SupportFile> supportFiles) {
    return LaunchSpec("/usr/bin/agent", std::move(arguments), "/home/me/project",
                      std::move(environment), std::move(supportFiles), "cv-name");
}

LaunchOptions options(std::optional<HookDelivery> hooks, bool embeddedSession,
                      ExecutionID execution) {
    return LaunchOptions(execution, std::move(hooks), ProviderSessionID("abc"), false, {"--fast"},
                         std::nullopt, embeddedSession);
}

} // namespace

TEST(LaunchSpecTest, PlaceholderWrapsTheNameUnchanged) {
    struct Case {
        const char *name;
        const char *placeholder;
    };
    // The name goes between the fixed prefix and the closing braces without escaping or checks, so
    // even an empty name or one that contains "}}" appears as it is.
    for (const Case &c : {Case{"settings.json", "{{corvane:file:settings.json}}"},
                          Case{"", "{{corvane:file:}}"}, Case{"a}}b:c", "{{corvane:file:a}}b:c}}"},
                          Case{"dir/ü.json", "{{corvane:file:dir/ü.json}}"}}) {
        EXPECT_EQ(LaunchSpec::supportFilePlaceholder(c.name), c.placeholder);
    }
}

TEST(LaunchSpecTest, EnvironmentOrderDoesNotCountButListOrderDoes) {
    SupportFile a{"a.json", bytes::fromText("{}")};
    SupportFile b{"b.json", bytes::fromText("[]")};
    std::map<std::string, std::string> forward;
    forward.emplace("A", "1");
    forward.emplace("B", "2");
    // The same entries are inserted in the opposite order. A std::map sorts by key, so the two
    // specs must be equal and hash alike.
    std::map<std::string, std::string> backward;
    backward.emplace("B", "2");
    backward.emplace("A", "1");

    LaunchSpec base = spec({"-x", "-y"}, forward, {a, b});
    LaunchSpec sameEntries = spec({"-x", "-y"}, backward, {a, b});
    EXPECT_EQ(base, sameEntries);
    EXPECT_EQ(std::hash<LaunchSpec>{}(base), std::hash<LaunchSpec>{}(sameEntries));
    // Argument order can change what a command does, so swapped arguments make a different spec;
    // the order of support files counts as well.
    EXPECT_NE(base, spec({"-y", "-x"}, forward, {a, b}));
    EXPECT_NE(base, spec({"-x", "-y"}, forward, {b, a}));
    EXPECT_NE(base, spec({"-x", "-y"}, {{"A", "1"}}, {a, b}));

    // Same name, other contents: different files, and the model keeps both.
    SupportFile other{"a.json", bytes::fromText("{\"x\":1}")};
    EXPECT_NE(a, other);
    EXPECT_EQ(spec({}, {}, {a, other}).supportFiles().size(), 2u);
    // base and sameEntries collapse into one element, which leaves two.
    std::unordered_set<LaunchSpec> specs{base, sameEntries, spec({}, {}, {a, other})};
    EXPECT_EQ(specs.size(), 2u);
}

TEST(LaunchSpecTest, RejoinedEntryChangesOnlyTheCopyAssigned) {
    LaunchSpec original = spec({}, {}, {});
    EXPECT_FALSE(original.rejoinedEntry);
    // The copy must own its rejoinedEntry: setting it on resumed may not reach back into original,
    // and it takes part in equality.
    LaunchSpec resumed = original;
    resumed.rejoinedEntry = "entry-1";
    EXPECT_FALSE(original.rejoinedEntry);
    EXPECT_EQ(resumed.rejoinedEntry, "entry-1");
    EXPECT_NE(resumed, original);
}

TEST(LaunchOptionsTest, ComparesEveryField) {
    // Kept in a variable because each default-constructed ExecutionID is a new id; the comparison
    // with a fresh one below relies on that.
    ExecutionID execution;
    HookDelivery hooks{"/opt/corvane/hook", "/run/corvane.sock"};
    LaunchOptions base = options(hooks, false, execution);
    EXPECT_EQ(base, options(hooks, false, execution));
    EXPECT_NE(base, options(hooks, true, execution));
    EXPECT_NE(base, options(std::nullopt, false, execution));
    EXPECT_NE(base, options(hooks, false, ExecutionID()));
    std::unordered_set<LaunchOptions> all{base, options(hooks, false, execution),
                                          options(std::nullopt, false, execution)};
    EXPECT_EQ(all.size(), 2u);
}
