/*
 * Checks that a registry of providers keeps its entries, their generations, the ports of each
 * machine and the stream of changes in step with one another. Most tests build a registry from a
 * list of local providers, subscribe with changes(), add or remove instances, then compare what
 * drain() takes from the stream with what all() lists. The subscription has to come before the
 * change under test, because a stream carries nothing that happened earlier. Providers and
 * inspectors are compared by pointer, so the helpers make a new object on each call.
 */
#include "CorvaneCore/ProviderRegistry.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "Support/IndexingTestSupport.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::core;
using corvane::testing::FakeProvider;

namespace {

const MachineID machineA = *MachineID::fromRawValue("0123456789ab");
const MachineID machineB = *MachineID::fromRawValue("ba9876543210");

// Each call makes its own inspector, so comparing pointers tells which set of ports an answer came
// from. A test that wants two registries to share ports must keep one result and pass it twice.
ProviderRegistry::MachinePorts freshPorts() {
    return {nullptr, nullptr, std::make_shared<SystemProcessInspector>(), std::nullopt};
}

std::shared_ptr<SessionProvider> provider(ProviderID kind) {
    return std::make_shared<FakeProvider>(kind);
}

ProviderInstance on(const MachineID &machine, ProviderID kind) {
    return ProviderInstance{machine, kind};
}

// Every change already buffered, without waiting for more.
std::vector<ProviderRegistry::Change> drain(Stream<ProviderRegistry::Change> &stream) {
    // The stop is requested before the first read, so next() hands out what is buffered and then
    // returns nothing instead of blocking. Draining consumes: a second call on the same stream
    // gives just the changes sent since the first.
    std::stop_source stopped;
    stopped.request_stop();
    std::vector<ProviderRegistry::Change> changes;
    while (auto change = stream.next(stopped.get_token()))
        changes.push_back(std::move(*change));
    return changes;
}

std::vector<ProviderInstance> instances(const std::vector<ProviderRegistry::Entry> &entries) {
    std::vector<ProviderInstance> result;
    for (const auto &entry : entries)
        result.push_back(entry.instance);
    return result;
}

} // namespace

TEST(ProviderRegistryTest, EmptyRegistryHasNothing) {
    ProviderRegistry registry({}, freshPorts());
    EXPECT_TRUE(registry.all().empty());
    EXPECT_TRUE(registry.local().empty());
    // Ports were given to the constructor, yet no inspector is listed: this computer's inspector
    // appears once a local provider is registered.
    EXPECT_TRUE(registry.processInspectors().empty());
    EXPECT_FALSE(registry.entry(ProviderInstance::local(ProviderID::claudeCode)));
    EXPECT_FALSE(registry.provider(ProviderInstance::local(ProviderID::codex)));
}

TEST(ProviderRegistryTest, LocalProvidersTakeGenerationsInListOrder) {
    auto ports = freshPorts();
    auto laterClaude = provider(ProviderID::claudeCode);
    // The list hands out generations 1, 2 and 3 in turn. The second claudeCode overwrites the
    // first, so generation 1 disappears and the entries read 3, 2 instead of rising.
    ProviderRegistry registry(
        {provider(ProviderID::claudeCode), provider(ProviderID::codex), laterClaude}, ports);

    auto entries = registry.all();
    ASSERT_EQ(entries.size(), 2u);
    // A kind named twice keeps its first place with the later provider and generation.
    EXPECT_EQ(entries[0].instance, ProviderInstance::local(ProviderID::claudeCode));
    EXPECT_EQ(entries[0].provider, laterClaude);
    EXPECT_EQ(entries[0].generation, 3u);
    EXPECT_EQ(entries[1].instance, ProviderInstance::local(ProviderID::codex));
    EXPECT_EQ(entries[1].generation, 2u);
    EXPECT_EQ(entries[1].ports.processInspector, ports.processInspector);
    EXPECT_EQ(registry.provider(ProviderInstance::local(ProviderID::claudeCode)), laterClaude);

    // The same kinds without a repeat show the plain numbering, which starts at 1 in a new
    // registry.
    ProviderRegistry plain({provider(ProviderID::claudeCode), provider(ProviderID::codex)}, ports);
    EXPECT_EQ(plain.all()[0].generation, 1u);
    EXPECT_EQ(plain.all()[1].generation, 2u);
}

TEST(ProviderRegistryTest, ReAddingAnInstanceReplacesItAtTheEnd) {
    ProviderRegistry registry({provider(ProviderID::claudeCode), provider(ProviderID::codex)},
                              freshPorts());
    auto changes = registry.changes();
    // A copy of the entry as first registered, with generation 1, to be held against the registry
    // after the replacement.
    const auto old = *registry.entry(ProviderInstance::local(ProviderID::claudeCode));

    auto replacement = provider(ProviderID::claudeCode);
    registry.add(old.instance, replacement, freshPorts());

    auto seen = drain(changes);
    // Replacing sends two changes, the removal first, so a subscriber can let go of the old
    // provider before it meets the new one. The removal carries just the instance, with no entry.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, ProviderRegistry::Change::Kind::removed);
    EXPECT_EQ(seen[0].instance, old.instance);
    EXPECT_FALSE(seen[0].entry);
    EXPECT_EQ(seen[1].kind, ProviderRegistry::Change::Kind::added);
    ASSERT_TRUE(seen[1].entry);
    EXPECT_EQ(seen[1].entry->provider, replacement);
    // The constructor used up 1 and 2, and the count goes on from there: a replacement does not
    // inherit the generation it replaces.
    EXPECT_EQ(seen[1].entry->generation, 3u);

    // Unlike a kind repeated in the constructor's list, an instance added again loses its place:
    // claudeCode, codex becomes codex, claudeCode.
    EXPECT_EQ(instances(registry.all()),
              (std::vector{ProviderInstance::local(ProviderID::codex), old.instance}));
    // Both entries name the same instance, so an answer based on the instance alone would wrongly
    // call the old one current.
    EXPECT_FALSE(registry.isCurrent(old));
    EXPECT_TRUE(registry.isCurrent(*seen[1].entry));
}

TEST(ProviderRegistryTest, RemovalEndsCurrencyForGood) {
    ProviderRegistry registry({provider(ProviderID::claudeCode)}, freshPorts());
    auto changes = registry.changes();
    const auto old = registry.all().front();

    registry.remove(ProviderInstance::local(ProviderID::codex));
    EXPECT_TRUE(drain(changes).empty()) << "removing what is not there sends nothing";

    registry.remove(old.instance);
    EXPECT_FALSE(registry.isCurrent(old));
    registry.add(old.instance, provider(ProviderID::claudeCode), freshPorts());
    EXPECT_FALSE(registry.isCurrent(old)) << "a new registration of the instance is another";

    // The earlier drain found nothing, so these two are exactly the removal and the new
    // registration.
    auto seen = drain(changes);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, ProviderRegistry::Change::Kind::removed);
    EXPECT_EQ(seen[1].kind, ProviderRegistry::Change::Kind::added);
}

TEST(ProviderRegistryTest, MachinesHaveTheirOwnPortsAndInspectors) {
    auto localPorts = freshPorts();
    ProviderRegistry registry({provider(ProviderID::claudeCode)}, localPorts);
    auto portsA1 = freshPorts();
    auto portsA2 = freshPorts();
    auto portsB = freshPorts();
    // Machine A gets two instances with different ports, and machine B is added between them, so
    // its entries do not lie side by side.
    registry.add(on(machineA, ProviderID::codex), provider(ProviderID::codex), portsA1);
    registry.add(on(machineB, ProviderID::claudeCode), provider(ProviderID::claudeCode), portsB);
    registry.add(on(machineA, ProviderID::claudeCode), provider(ProviderID::claudeCode), portsA2);

    EXPECT_EQ(instances(registry.local()),
              std::vector{ProviderInstance::local(ProviderID::claudeCode)});
    // The answer is portsA1, from the entry added first for the machine, and not portsA2, which
    // came with its later instance.
    EXPECT_EQ(registry.ports(machineA)->processInspector, portsA1.processInspector);
    EXPECT_EQ(registry.ports(machineB)->processInspector, portsB.processInspector);

    auto inspectors = registry.processInspectors();
    // Four entries give three inspectors, one for each machine, with nullopt as the key of this
    // computer. The size is checked before the lookups with [], which on a map would add a missing
    // key.
    EXPECT_EQ(inspectors.size(), 3u);
    EXPECT_EQ(inspectors[std::nullopt], localPorts.processInspector);
    EXPECT_EQ(inspectors[machineA], portsA1.processInspector);
    EXPECT_EQ(inspectors[machineB], portsB.processInspector);

    // This computer's ports are never a machine's.
    ProviderRegistry localOnly({provider(ProviderID::claudeCode)}, localPorts);
    EXPECT_FALSE(localOnly.ports(machineA));
}

TEST(ProviderRegistryTest, RemovingAMachineRemovesEachOfItsInstances) {
    ProviderRegistry registry({provider(ProviderID::claudeCode)}, freshPorts());
    registry.add(on(machineA, ProviderID::codex), provider(ProviderID::codex), freshPorts());
    registry.add(on(machineB, ProviderID::codex), provider(ProviderID::codex), freshPorts());
    registry.add(on(machineA, ProviderID::claudeCode), provider(ProviderID::claudeCode),
                 freshPorts());
    // Subscribed after the three additions, so the stream starts out empty and holds removals
    // alone.
    auto changes = registry.changes();

    registry.removeMachine(*MachineID::fromRawValue("00000000000f"));
    EXPECT_TRUE(drain(changes).empty());

    registry.removeMachine(machineA);
    auto seen = drain(changes);
    // One removal is sent for each instance, in the order they were added, although machine B's
    // codex stands between them in the list.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].instance, on(machineA, ProviderID::codex));
    EXPECT_EQ(seen[1].instance, on(machineA, ProviderID::claudeCode));
    EXPECT_EQ(instances(registry.all()),
              (std::vector{ProviderInstance::local(ProviderID::claudeCode),
                           on(machineB, ProviderID::codex)}));
    // A machine's ports live in its entries, so they are gone once its last instance is.
    EXPECT_FALSE(registry.ports(machineA));
}

TEST(ProviderRegistryTest, SubscribersSeeOnlyLaterChangesAndMayLeave) {
    auto registry = std::make_unique<ProviderRegistry>(
        std::vector<std::shared_ptr<SessionProvider>>{}, freshPorts());
    registry->add(ProviderInstance::local(ProviderID::codex), provider(ProviderID::codex),
                  freshPorts());

    auto first = registry->changes();
    { auto leaving = registry->changes(); }
    // One subscriber has already left by now; sending this change must cope with its destroyed
    // stream and still reach the first.
    registry->add(ProviderInstance::local(ProviderID::claudeCode), provider(ProviderID::claudeCode),
                  freshPorts());
    auto second = registry->changes();
    registry->remove(ProviderInstance::local(ProviderID::codex));

    // The first stream holds the addition of claudeCode and the removal of codex, but not the
    // addition of codex from before it subscribed. The second began one change later and holds the
    // removal alone.
    EXPECT_EQ(drain(first).size(), 2u);
    auto seen = drain(second);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, ProviderRegistry::Change::Kind::removed);

    // A subscriber may outlive the registry.
    registry.reset();
    // The stream was emptied above, so this checks that reading it without its registry ends
    // quietly.
    EXPECT_TRUE(drain(first).empty());
}

TEST(ProviderRegistryTest, RefusesAProviderOfAnotherKind) {
    ProviderRegistry registry({}, freshPorts());
    EXPECT_THROW(registry.add(ProviderInstance::local(ProviderID::claudeCode),
                              provider(ProviderID::codex), freshPorts()),
                 std::invalid_argument);
    // The mismatch is refused before anything is stored, so a failed add leaves no half-made entry
    // behind.
    EXPECT_TRUE(registry.all().empty());
}
