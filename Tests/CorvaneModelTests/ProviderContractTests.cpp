/*
 * Fixes what callers may expect of a provider that overrides nothing, and how the values a
 * provider returns behave. The defaults answer with empty results or a stated reason built from
 * the provider's name. The value types are then checked for what they hide, combine and compare,
 * since callers tell the outcomes apart by them.
 */
#include "Support/StubProvider.h"
#include "model/PlanUsageCheck.h"
#include "model/ProviderAvailability.h"
#include "model/SessionProvider.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// The stub supplies only what every provider must, keeping every default.
using MinimalProvider = corvane::testing::StubProvider;

} // namespace

TEST(ProviderContractTest, DefaultsAnswerNothing) {
    MinimalProvider codex(ProviderID::codex);
    LiveSessionSurvey survey = codex.liveSessions();
    EXPECT_TRUE(survey.records.empty());
    // The empty list comes with a reason, so a caller can tell "can't say" from "nothing is
    // running".
    EXPECT_EQ(survey, LiveSessionSurvey::unavailable("Codex does not report what is running"));

    // Even a clean exit with valid JSON is reported as unexpected, because the default has no
    // check that could have produced it.
    CommandResult success;
    success.exitCode = 0;
    success.standardOutput = bytes::fromText("{\"ok\":true}");
    EXPECT_EQ(codex.planUsageCheckOutcome(success),
              PlanUsageCheckOutcome::unexpected("Codex has no usage check"));
    EXPECT_EQ(MinimalProvider(ProviderID::claudeCode).planUsageCheckOutcome(success),
              PlanUsageCheckOutcome::unexpected("Claude Code has no usage check"));

    EXPECT_TRUE(codex.queuedPrompts(ProviderSessionID("s"), "/t.jsonl").empty());
    EXPECT_TRUE(codex.storageLayout().empty());
    EXPECT_FALSE(codex.installationUpdate());
    EXPECT_FALSE(codex.planUsage());
    EXPECT_FALSE(codex.planUsageCheck("/tmp"));
    EXPECT_FALSE(codex.sessionReportFromStatusLine(bytes::fromText("{}"), Date{}));
    EXPECT_FALSE(codex.sessionReport(ProviderSessionID("s"), "/t.jsonl"));
}

TEST(ProviderContractTest, AvailabilityAnswersForInstalledOnly) {
    // Both states without an installation answer alike, with no capabilities, version or path, so
    // callers need not tell them apart before asking.
    for (const auto &absent :
         {ProviderAvailability::notInstalled(), ProviderAvailability::unusable("no answer")}) {
        EXPECT_FALSE(absent.isInstalled());
        EXPECT_TRUE(absent.capabilities().isEmpty());
        EXPECT_FALSE(absent.version());
        EXPECT_FALSE(absent.executable());
    }
    // A missing version doesn't make an installation absent. The last check differs only in its
    // capabilities, which must count in equality.
    auto versionless = ProviderAvailability::installed("/usr/bin/codex", std::nullopt,
                                                       ProviderCapabilities::resume());
    EXPECT_TRUE(versionless.isInstalled());
    EXPECT_FALSE(versionless.version());
    EXPECT_EQ(versionless.executable(), std::filesystem::path("/usr/bin/codex"));
    EXPECT_NE(versionless, ProviderAvailability::installed("/usr/bin/codex", std::nullopt,
                                                           ProviderCapabilities::remoteControl()));
}

TEST(ProviderContractTest, CapabilitiesFormABitSet) {
    ProviderCapabilities listed{ProviderCapabilities::resume(),
                                ProviderCapabilities::remoteControl(),
                                ProviderCapabilities::resume()};
    // Naming a capability twice sets its bit once. The raw value 33 is 1 for resume plus 32 for
    // remote control, so renumbering the bits fails here.
    EXPECT_EQ(listed.rawValue, 33);
    EXPECT_EQ(ProviderCapabilities{}.rawValue, 0);
    EXPECT_TRUE(listed.contains(ProviderCapabilities::remoteControl()));
    EXPECT_TRUE(ProviderCapabilities::resume().isSubset(listed));
    EXPECT_TRUE(listed.isDisjoint(ProviderCapabilities::chromeSwitch()));
    EXPECT_EQ(listed.subtracting(ProviderCapabilities::resume()),
              ProviderCapabilities::remoteControl());
    EXPECT_EQ(listed.symmetricDifference(ProviderCapabilities::remoteControl()),
              ProviderCapabilities::resume());
    ProviderCapabilities changed = listed;
    changed.remove(ProviderCapabilities::resume());
    changed.insert(ProviderCapabilities::embeddedSession());
    // Removing resume takes 33 to 32, and adding the embedded session's bit, 64, gives 96.
    EXPECT_EQ(changed.rawValue, 96);
}

TEST(ProviderContractTest, CheckRunsCompareTheirVersions) {
    // The outcomes are identical, so only the version can make the two runs unequal.
    PlanUsageCheckRun withoutVersion{PlanUsageCheckOutcome::failed("timed out"), std::nullopt};
    PlanUsageCheckRun withVersion{PlanUsageCheckOutcome::failed("timed out"), "2.1.0"};
    EXPECT_NE(withoutVersion, withVersion);
    // The same message in two different cases must not compare equal.
    EXPECT_NE(PlanUsageCheckOutcome::failed("x"), PlanUsageCheckOutcome::unexpected("x"));
    EXPECT_EQ(InstallationUpdate::refused("no"), InstallationUpdate::refused("no"));
}
