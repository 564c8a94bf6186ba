/*
 * Builds the app's services over the real system implementations in a temporary home and checks
 * what construction creates, shares and leaves out. The fixture makes the ports; a test then sets
 * optional ones, such as the mirror factory, before it constructs CoreServices from them.
 * Construction writes a support folder and a database to disk, so the tests look at the file
 * system as well as at the accessors. The fixture owns the temporary folder and is declared first
 * in each test, so that it outlives the services using it.
 */
#include "CorvaneUI/App/CoreServices.h"

#include "CorvaneCore/Remote/Mirror/Mirror.h"
#include "CorvaneCore/Remote/Projects/RemoteProjectResolver.h"
#include "CorvaneCore/System/SystemClock.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "CorvaneCore/System/SystemFileSystem.h"
#include "CorvaneCore/System/SystemFileWatcher.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "CorvaneProviders/InstalledProviders.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace corvane::ui {
namespace {

struct CoreServicesFixture {
    // Has to stay above home, which is read from it: members are initialised in the order of their
    // declaration.
    QTemporaryDir folder;
    std::filesystem::path home = folder.path().toStdString();

    // The same file system, watcher, runner, inspector and clock go into the provider context and
    // into the returned ports, so providers and services work on one set of objects. The context's
    // environment holds nothing but HOME, pointing at the temporary home.
    CoreServices::Ports ports(const std::filesystem::path &dataHome) {
        auto fileSystem = std::make_shared<core::SystemFileSystem>();
        auto watcher = std::make_shared<core::SystemFileWatcher>(std::chrono::milliseconds(300));
        auto runner = std::make_shared<core::SystemCommandRunner>(std::chrono::milliseconds(500));
        auto inspector = std::make_shared<core::SystemProcessInspector>();
        auto clock = std::make_shared<core::SystemClock>();
        ProviderContext context({{"HOME", home.string()}}, home, std::nullopt, fileSystem, watcher,
                                runner, inspector, clock, ProcessDomain::thisMac());
        // Filled by position, so the order has to follow the declaration of Ports. A test that
        // needs one of the empty ports sets it by name afterwards.
        return CoreServices::Ports{core::CoreConfiguration::standard(dataHome),
                                   providers::InstalledProviders::all(context, {}),
                                   clock,
                                   fileSystem,
                                   watcher,
                                   runner,
                                   inspector,
                                   std::nullopt,
                                   core::GitCommands::local(std::nullopt, {}, {}),
                                   home,
                                   {},
                                   {},
                                   {}};
    }
};

TEST(CoreServices, BuildsEveryServiceOverANewSupportFolderAndDatabase) {
    CoreServicesFixture fixture;
    auto ports = fixture.ports(fixture.home / "data");
    // Vectors compare in order, so the services have to list the roots provider by provider, each
    // provider's roots in its own order.
    std::vector<std::filesystem::path> expectedRoots;
    for (const auto &provider : ports.providers)
        for (const auto &root : provider->storageRoots())
            expectedRoots.push_back(root);

    CoreServices services(ports);

    // The test makes neither "data" nor "Corvane" itself, so the missing parent has to be created
    // along with the support folder.
    EXPECT_TRUE(std::filesystem::is_directory(fixture.home / "data" / "Corvane"));
    EXPECT_TRUE(std::filesystem::exists(services.configuration().databaseURL));
    EXPECT_EQ(services.providerStorageRoots(), expectedRoots);
    EXPECT_EQ(services.registry()->local().size(), ports.providers.size());
    // The double negation turns each handle into a bool, since a braced list in a range-for needs
    // elements of one type.
    for (bool built : {!!services.store(), !!services.projects(), !!services.git(),
                       !!services.indexer(), !!services.processes(), !!services.launcher(),
                       !!services.console(), !!services.transcripts(), !!services.planUsage(),
                       !!services.files(), !!services.watcher(), !!services.processInspector()})
        EXPECT_TRUE(built);

    // A copy shares the services; building again over the same folder opens what is there.
    CoreServices copy = services;
    // Compares the handles, not what is stored. The first services are still alive when the second
    // set is built, so two separate stores have the same database open at once.
    EXPECT_EQ(copy.store(), services.store());
    CoreServices again(ports);
    EXPECT_NE(again.store(), services.store());
}

TEST(CoreServices, BuildsTheRemoteMachinesServiceOnlyWithAMirrorAndProvidersForMachines) {
    CoreServicesFixture fixture;
    auto ports = fixture.ports(fixture.home / "data");
    // The ports are added one at a time: with neither, and then with mirrors alone, there is no
    // machines service; with both there is.
    EXPECT_FALSE(CoreServices(ports).machines());

    int mirrorsMade = 0;
    // Hands back an empty mirror, which is enough because building the services is expected not to
    // call the factory; the count checks that at the end.
    ports.mirrors = [&](const MachineID &, const std::filesystem::path &) {
        ++mirrorsMade;
        return std::shared_ptr<core::MachineMirroring>();
    };
    EXPECT_FALSE(CoreServices(ports).machines()) << "no providers for machines";
    ports.remoteProviders = [](ProviderID provider, const ProviderContext &context) {
        return providers::InstalledProviders::make(provider, context);
    };
    CoreServices services(ports);
    ASSERT_TRUE(services.machines());
    EXPECT_EQ(mirrorsMade, 0) << "building starts nothing and makes no machine's mirror";
}

TEST(CoreServices, GivesEachStoredComputerAProjectResolverThatAsksThatComputer) {
    CoreServicesFixture fixture;
    auto ports = fixture.ports(fixture.home / "data");
    ports.mirrors = core::Mirror::factory();
    ports.remoteProviders = [](ProviderID provider, const ProviderContext &context) {
        return providers::InstalledProviders::make(provider, context);
    };
    // The test keeps its own handle to this shared table, because it looks up there what the
    // machines service has registered.
    const auto resolvers = std::make_shared<core::MachineProjectResolvers>();
    ports.machineProjects = resolvers;
    CoreServices services(ports);
    const Machine studio("linux:studio", "Studio", "studio.invalid", "desktopcomputer", false, {},
                         Date{});
    const Machine lab("linux:lab", "Lab", "lab.invalid", "server.rack", false, {}, Date{});
    // Both computers are stored before start(), so that the service finds them when it begins.
    // start() is called by hand because building the services starts nothing.
    services.store()->saveMachine(studio);
    services.store()->saveMachine(lab);
    services.machines()->start();

    const auto resolver = resolvers->resolver(studio.id());
    ASSERT_TRUE(resolver) << "the indexer finds the computer's resolver";
    EXPECT_TRUE(std::dynamic_pointer_cast<core::RemoteProjectResolver>(resolver))
        << "folders there are sorted by asking git on that computer";
    EXPECT_NE(resolver, resolvers->resolver(lab.id()));
    // Not connected yet: the folder is answered at once as a project of that very computer.
    const auto answers = resolver->projects({"/srv/app"}, [](auto) {});
    // One folder asked gives one answer, which carries linux:studio and the unchanged path,
    // although there is no connection to ask git over.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.begin()->second.machine, studio.id());
    EXPECT_EQ(answers.begin()->second.path, "/srv/app");
    // Ends what start() began before the services and the temporary folder are destroyed.
    services.machines()->stop();
}

TEST(CoreServices, FailsBeforeTheDatabaseWhenTheSupportFolderIsAFile) {
    CoreServicesFixture fixture;
    std::filesystem::create_directories(fixture.home / "data");
    // A regular file takes the name the support folder needs. The unnamed stream closes at the end
    // of this statement, so the text is on disk before the services are built.
    std::ofstream(fixture.home / "data" / "Corvane") << "not a folder";
    auto ports = fixture.ports(fixture.home / "data");

    // The braces matter: with parentheses, this statement would declare a new variable named ports
    // instead of constructing services from the existing one.
    EXPECT_ANY_THROW(CoreServices{ports});
    // The failed start must leave the file in place and not put a folder there.
    EXPECT_TRUE(std::filesystem::is_regular_file(fixture.home / "data" / "Corvane"));
}

} // namespace
} // namespace corvane::ui
