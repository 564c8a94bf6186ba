/*
 * Starts the console session in steps: check that the provider is installed and offers remote
 * control, get its launch specification, prepare the folder, make a token and hand everything to
 * the process manager. The checks come before the folder is made, so a launch they refuse creates
 * nothing on disk. The caller gets back the execution together with the token it was started with.
 */
#include "CorvaneCore/Console/ConsoleLauncher.h"

#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/System/PrivateFolder.h"
#include "CorvaneCore/System/SecureRandom.h"
#include "CorvaneCore/System/SystemError.h"
#include "model/Bytes.h"
#include "model/CorvaneError.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace corvane::core {

namespace {

constexpr std::string_view needsRemoteControl = "Needs Claude Code with Remote Control";

} // namespace

std::string ConsoleToken::make() {
    std::uint8_t random[byteCount];
    fillSecureRandom(random);
    return bytes::hex(random);
}

ConsoleLauncher::ConsoleLauncher(std::shared_ptr<ProviderRegistry> registry,
                                 std::shared_ptr<ProcessManager> processes,
                                 const CoreConfiguration &configuration)
    : registry_(std::move(registry)), processes_(std::move(processes)),
      folder_(configuration.consoleDirectory()) {}

void ConsoleLauncher::makeFolder(const std::filesystem::path &folder, ProviderID provider) {
    // Missing parents are made private from the start; the console's own folder goes through the
    // one private-folder maker, which refuses a link or a folder open to others in its place.
    try {
        // A bare relative name has an empty parent path, so there is nothing to make above it.
        if (const auto parent = folder.parent_path(); !parent.empty())
            makePrivateFolders(parent);
        makePrivateFolder(folder);
    } catch (const SystemError &error) {
        // Only SystemError is turned into a launch failure; other exceptions pass through
        // unchanged.
        throw CorvaneError::launchFailed(provider,
                                         "the console's folder: " + std::string(error.what()));
    }
}

ConsoleLauncher::Launch ConsoleLauncher::launch(const ConsoleLaunchOptions &options,
                                                const ProviderAvailability &availability) {
    constexpr auto claude = ProviderID::claudeCode;
    if (!availability.isInstalled()) {
        // A known reason is reported in preference to the plain answer that the provider is not
        // installed.
        if (auto reason = availability.unusableReason())
            throw CorvaneError::providerUnusable(claude, *reason);
        throw CorvaneError::providerNotInstalled(claude);
    }
    if (!availability.capabilities().contains(ProviderCapabilities::remoteControl()))
        throw CorvaneError::providerUnusable(claude, std::string(needsRemoteControl));
    // The capabilities just checked replace whatever the caller had put in the options, so the
    // specification is built from the same set that passed the test above.
    ConsoleLaunchOptions withCapabilities = options;
    withCapabilities.capabilities = availability.capabilities();

    const auto provider = registry_->provider(ProviderInstance::local(claude));
    if (!provider)
        throw CorvaneError::providerUnusable(claude, std::string(needsRemoteControl));
    const auto spec = provider->consoleLaunchSpec(folder_, withCapabilities);
    if (!spec)
        throw CorvaneError::providerUnusable(claude, std::string(needsRemoteControl));

    makeFolder(folder_, claude);
    std::string token = ConsoleToken::make();
    const ExecutionID execution;
    // The token is moved only afterwards, into the result, so the session and the caller hold the
    // same one.
    auto started = processes_->launchConsole(*spec, claude, execution, token);
    return Launch{std::move(started), std::move(token)};
}

} // namespace corvane::core
