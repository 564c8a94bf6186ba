/*
 * Fixes the text and JSON forms of the identity values: machines, provider instances, processes,
 * sessions and process domains. A machine id is twelve lower-case hex digits, and other values
 * append it after an "@" to say that they belong to another computer; without it they mean this
 * one. Parsers with an optional result return nothing for bad text, while the JSON readers throw
 * DecodingError. Session keys get the most cases because their identifier may itself contain "@"
 * and ":".
 */
#include "ModelTestValues.h"
#include "model/Json.h"
#include "model/Machine.h"
#include "model/MachineID.h"
#include "model/ProcessDomain.h"
#include "model/ProcessRef.h"
#include "model/ProviderInstance.h"
#include "model/RawValueJson.h"
#include "model/SessionKey.h"
#include "model/SessionOrigin.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

using corvane::modeltest::machineID;

} // namespace

TEST(MachineIDTest, DerivesFromTheIdentityDigest) {
    // The id is the first twelve hex digits of the SHA-256 digest of the identity text. The text
    // is hashed exactly as given, so a change of case or a leading space yields another machine.
    EXPECT_EQ(MachineID::fromIdentity("abc").rawValue(), "ba7816bf8f01");
    EXPECT_EQ(MachineID::fromIdentity("").rawValue(), "e3b0c44298fc");
    EXPECT_NE(MachineID::fromIdentity("ABC"), MachineID::fromIdentity("abc"));
    EXPECT_NE(MachineID::fromIdentity(" abc"), MachineID::fromIdentity("abc"));
}

TEST(MachineIDTest, AcceptsOnlyTwelveLowerCaseHexDigits) {
    EXPECT_TRUE(MachineID::fromRawValue("ba7816bf8f01"));
    // Wrong case, eleven digits, thirteen digits, a letter beyond f and empty text each break a
    // different part of the rule.
    for (const char *bad : {"BA7816BF8F01", "ba7816bf8f0", "ba7816bf8f012", "ba7816bf8f0g", ""}) {
        EXPECT_FALSE(MachineID::fromRawValue(bad)) << bad;
        EXPECT_FALSE(MachineID::isValid(bad)) << bad;
    }
    EXPECT_THROW(MachineID::fromJson("BA7816BF8F01"), DecodingError);
    EXPECT_EQ(MachineID::fromJson("ba7816bf8f01"), machineID("ba7816bf8f01"));
}

TEST(MachineTest, KeepsItsIdWhenRenamed) {
    Machine machine("abc", "box", "me@box", "desktopcomputer", true, {}, Date{});
    EXPECT_EQ(machine.id().rawValue(), "ba7816bf8f01");
    // The id comes from the identity "abc" and not from the name, so a rename makes the values
    // unequal but still leaves records kept by id pointing at the same machine.
    Machine renamed = machine;
    renamed.name = "other";
    EXPECT_NE(renamed, machine);
    EXPECT_EQ(renamed.id(), machine.id());
}

TEST(ProviderInstanceTest, ParsesItsTextForm) {
    EXPECT_EQ(ProviderInstance::fromText("claude"),
              ProviderInstance::local(ProviderID::claudeCode));
    EXPECT_EQ(ProviderInstance::fromText("codex@ba7816bf8f01"),
              (ProviderInstance{machineID("ba7816bf8f01"), ProviderID::codex}));
    // A bare "@" is an error and does not mean this computer. With two "@" signs the text fails
    // wherever it is split: either "claude@x" is no provider or "x@ba7816bf8f01" is no machine id.
    for (const char *bad :
         {"claude@", "claude@BA7816BF8F01", "Claude", "gemini", "claude@x@ba7816bf8f01", ""}) {
        EXPECT_FALSE(ProviderInstance::fromText(bad)) << bad;
    }
    auto all = ProviderInstance::allLocal();
    EXPECT_EQ(all[0].description(), "claude");
    EXPECT_EQ(all[1].description(), "codex");
    EXPECT_TRUE(all[0].isLocal() && all[1].isLocal());
}

TEST(ProviderInstanceTest, JsonOmitsTheMachineOfThisComputer) {
    auto codex = ProviderInstance::local(ProviderID::codex);
    EXPECT_EQ(json::dump(codex.toJson()), R"({"provider":"codex"})");
    EXPECT_EQ(ProviderInstance::fromJson(json::parse(R"({"machine":null,"provider":"codex"})")),
              codex);
    // A null machine reads as this computer, but a malformed one must throw; treating it as absent
    // would silently turn a remote instance into a local one.
    EXPECT_THROW(
        ProviderInstance::fromJson(json::parse(R"({"machine":"BA7816BF8F01","provider":"codex"})")),
        DecodingError);
    EXPECT_THROW(ProviderInstance::fromJson(json::parse(R"({"provider":"gemini"})")),
                 DecodingError);
}

TEST(ProcessRefTest, WritesTheMachineAfterThePid) {
    auto local = ProcessRef::make(std::nullopt, 12);
    auto remote = ProcessRef::make(machineID("ba7816bf8f01"), 12);
    EXPECT_EQ(local.description(), "12");
    EXPECT_EQ(local.localPID(), 12);
    EXPECT_FALSE(local.machine());
    EXPECT_EQ(remote.description(), "12@ba7816bf8f01");
    // The number stays readable through number(), but localPID() is empty for a remote process, so
    // that its pid is not mistaken for a process of this computer.
    EXPECT_FALSE(remote.localPID());
    EXPECT_EQ(remote.number(), 12);
    EXPECT_NE(local, remote);
    EXPECT_EQ(ProcessRef::local(-3).description(), "-3");
}

TEST(SessionKeyTest, ParsesKeyTexts) {
    struct Case {
        const char *text;
        bool valid;
        const char *identifier;
        const char *machine;
    };
    // The provider ends at the first colon, and a machine is split off only when the text ends in
    // "@" and a valid id. So "claude:a@b@3fa91c07be52" gives the identifier "a@b", while a suffix
    // in upper case or of the wrong length simply stays in the identifier. "claude:@3fa91c07be52"
    // is refused because nothing is left to identify the session.
    const Case cases[] = {
        {"", false, "", ""},
        {":x", false, "", ""},
        {"claude", false, "", ""},
        {"claude:", false, "", ""},
        {"Claude:x", false, "", ""},
        {"chat:x", false, "", ""},
        {"claude:x", true, "x", ""},
        {"codex:x", true, "x", ""},
        {"launch:x", true, "x", ""},
        {"claude:@3fa91c07be52", false, "", ""},
        {"claude:x@3FA91C07BE52", true, "x@3FA91C07BE52", ""},
        {"claude:x@3fa91c07be5", true, "x@3fa91c07be5", ""},
        {"claude:x@3fa91c07be521", true, "x@3fa91c07be521", ""},
        {"@3fa91c07be52", false, "", ""},
        {"claude:a@b@3fa91c07be52", true, "a@b", "3fa91c07be52"},
        {"claude:a:b@x", true, "a:b@x", ""},
    };
    for (const Case &c : cases) {
        auto key = SessionKey::fromRawValue(c.text);
        ASSERT_EQ(key.has_value(), c.valid) << c.text;
        if (!key)
            continue;
        EXPECT_EQ(key->rawValue(), c.text);
        EXPECT_EQ(key->identifier(), c.identifier) << c.text;
        // Empty text in the table stands for a key without a machine.
        EXPECT_EQ(key->machine() ? key->machine()->rawValue() : "", c.machine) << c.text;
    }
}

TEST(SessionKeyTest, QualifiesAndReadsItsParts) {
    auto machine = machineID("3fa91c07be52");
    auto other = machineID("ba7816bf8f01");
    auto key = SessionKey::session(ProviderID::claudeCode, ProviderSessionID("x@3fa91c07be52"));
    EXPECT_EQ(key.machine(), machine);
    // Given a provider alone, session() reads the machine from the suffix of the session id. Given
    // an instance, the instance decides: a local one drops the suffix and the key becomes
    // "claude:x".
    EXPECT_EQ(SessionKey::session(ProviderInstance::local(ProviderID::claudeCode),
                                  ProviderSessionID("x@3fa91c07be52"))
                  .rawValue(),
              "claude:x");
    // Qualifying replaces the machine and does not add a second suffix: the key goes from
    // 3fa91c07be52 to ba7816bf8f01 and back. Qualifying with nothing removes it.
    EXPECT_EQ(key.qualified(other).qualified(machine).rawValue(), "claude:x@3fa91c07be52");
    EXPECT_EQ(key.qualified(std::nullopt).rawValue(), "claude:x");
    EXPECT_NE(key, key.unqualified());
    EXPECT_EQ(key.unqualified(), key.qualified(other).unqualified());
    EXPECT_EQ(key.instance(), (ProviderInstance{machine, ProviderID::claudeCode}));

    ExecutionID execution(*Uuid::parse("6B1F0E2A-3C4D-4E5F-8A9B-0C1D2E3F4A5B"));
    // A launch key is built from the execution, whose UUID it writes in lower case. It names no
    // provider yet, so instance() is empty as well, even though the machine is known.
    auto launch = SessionKey::launch(execution, machine);
    EXPECT_EQ(launch.rawValue(), "launch:6b1f0e2a-3c4d-4e5f-8a9b-0c1d2e3f4a5b@3fa91c07be52");
    EXPECT_TRUE(launch.isProvisional());
    EXPECT_FALSE(launch.provider());
    EXPECT_FALSE(launch.providerSessionID());
    EXPECT_FALSE(launch.instance());
    EXPECT_EQ(launch.machine(), machine);
}

TEST(SessionKeyTest, ComparesCanonicallyEquivalentTextsAsEqual) {
    // Both spell "café", once with the single code point U+00E9 and once with "e" followed by the
    // combining accent U+0301. Since they compare equal, their hashes must agree too, or hashed
    // containers would hold one session twice.
    auto composed = *SessionKey::fromRawValue("claude:caf\xC3\xA9");
    auto decomposed = *SessionKey::fromRawValue("claude:cafe\xCC\x81");
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<SessionKey>{}(composed), std::hash<SessionKey>{}(decomposed));
    EXPECT_THROW(SessionKey::fromJson("chat:x"), DecodingError);
}

TEST(RawValueEnumTest, MatchesRawTextsExactly) {
    EXPECT_EQ(fromRawValue<SessionAvailability>("folder_missing"),
              SessionAvailability::folderMissing);
    // The raw text is "folder_missing"; the enumerator's own spelling is not accepted in its
    // place.
    EXPECT_FALSE(fromRawValue<SessionAvailability>("folderMissing"));
    EXPECT_FALSE(fromRawValue<SessionAvailability>("OK"));
    EXPECT_EQ(fromRawValue<SessionOrigin>("automated"), SessionOrigin::automated);
    EXPECT_FALSE(fromRawValue<SessionOrigin>("Automated"));
    EXPECT_FALSE(fromRawValue<ProviderID>("Codex"));
    EXPECT_THROW(rawValueFromJson<ProviderID>("Claude Code"), DecodingError);
    EXPECT_EQ(displayName(ProviderID::claudeCode), "Claude Code");
}

TEST(SessionKeyTest, FindsTheSuffixOnlyWhereTheAtSignIsACharacterOfItsOwn) {
    struct Case {
        std::string text;
        std::optional<std::size_t> at;
    };
    // Offsets count bytes, not characters: "claude:" takes 7, so one stray byte puts the "@" at 8
    // and two put it at 9. An "@" at the very start is no suffix, because nothing precedes it.
    const Case cases[] = {
        {"x@3fa91c07be52", 1},
        {"@3fa91c07be52", std::nullopt},
        // A prepended mark joins the "@" into one character with it.
        {"x\xD8\x80@3fa91c07be52", std::nullopt},
        // Ill-formed bytes before the suffix do not move it.
        {"claude:\xFF@3fa91c07be52", 8},
        {"claude:\xE2\x82@3fa91c07be52", 9},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(machineSuffixIndex(c.text), c.at) << c.text;
    }
    auto key = SessionKey::fromRawValue("claude:\xFF@3fa91c07be52");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->identifier(), "\xFF");
    EXPECT_EQ(key->machine(), machineID("3fa91c07be52"));
}

TEST(ProviderIDTest, ListsItsCasesInOrderAndReadsOnlyRawValues) {
    EXPECT_EQ(allCases<ProviderID>(), allProviderIDs);
    EXPECT_EQ(allProviderIDs[0], ProviderID::claudeCode);
    EXPECT_EQ(json::dump(rawValueToJson(ProviderID::codex)), R"("codex")");
    EXPECT_EQ(rawValueFromJson<ProviderID>("claude"), ProviderID::claudeCode);
    EXPECT_THROW(rawValueFromJson<ProviderID>("CODEX"), DecodingError);
    EXPECT_THROW(rawValueFromJson<ProviderID>(json::parse("1")), DecodingError);
    EXPECT_EQ(displayName(ProviderID::codex), "Codex");
}

TEST(ProviderSessionIDTest, KeepsTheTextExactly) {
    ProviderSessionID id(" a b ");
    EXPECT_EQ(id.description(), " a b ");
    EXPECT_EQ(json::dump(id.toJson()), R"(" a b ")");
    // An empty session id can be read on its own; it is the session key parser that refuses an
    // empty identifier.
    EXPECT_EQ(ProviderSessionID::fromJson(json::parse(R"("")")), ProviderSessionID(""));
    EXPECT_THROW(ProviderSessionID::fromJson(json::parse("{}")), DecodingError);
}

TEST(ProcessDomainTest, TellsAnAbsentDomainFromAnEmptyOne) {
    const ProcessDomain domains[] = {ProcessDomain::thisMac(), ProcessDomain::machine(std::nullopt),
                                     ProcessDomain::machine(""), ProcessDomain::machine("boot-1")};
    // Compares each pair in both directions. An absent domain, an empty one and this Mac must stay
    // three different values, since merging two of them would let processes of different domains
    // match.
    for (std::size_t i = 0; i < std::size(domains); ++i) {
        for (std::size_t j = 0; j < std::size(domains); ++j) {
            EXPECT_EQ(domains[i] == domains[j], i == j) << i << " " << j;
        }
    }
    EXPECT_TRUE(domains[0].isThisMac());
    EXPECT_FALSE(domains[1].isThisMac());
    std::hash<ProcessDomain> hash;
    EXPECT_EQ(hash(ProcessDomain::machine("boot-1")), hash(domains[3]));
    // Unequal values may share a hash in general; these checks ask for more, so that the absent,
    // empty and local cases are told apart by the hash itself.
    EXPECT_NE(hash(domains[1]), hash(domains[2]));
    EXPECT_NE(hash(domains[0]), hash(domains[1]));
}
