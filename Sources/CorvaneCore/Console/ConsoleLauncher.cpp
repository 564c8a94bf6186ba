#include "CorvaneCore/Console/ConsoleLauncher.h"

#include "CorvaneCore/System/PrivateFolder.h"
#include "CorvaneCore/System/SystemError.h"
#include "model/CorvaneError.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/random.h>
#include <sys/stat.h>

namespace corvane::core {

namespace {

constexpr std::string_view needsRemoteControl = "Needs Claude Code with Remote Control";

} // namespace

std::string ConsoleToken::make() {
    unsigned char bytes[byteCount];
    std::size_t filled = 0;
    while (filled < byteCount) {
        const ssize_t count = ::getrandom(bytes + filled, byteCount - filled, 0);
        if (count > 0)
            filled += static_cast<std::size_t>(count);
        else if (errno != EINTR)
            throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
    }
    constexpr char digits[] = "0123456789abcdef";
    std::string token;
    token.reserve(byteCount * 2);
    for (unsigned char byte : bytes) {
        token.push_back(digits[byte >> 4]);
        token.push_back(digits[byte & 0x0F]);
    }
    return token;
}

ConsoleLauncher::ConsoleLauncher(std::shared_ptr<ProviderRegistry> registry,
                                 std::shared_ptr<ProcessManager> processes,
                                 const CoreConfiguration &configuration)
    : registry_(std::move(registry)), processes_(std::move(processes)),
      folder_(configuration.consoleDirectory()) {}

void ConsoleLauncher::makeFolder(const std::filesystem::path &folder, ProviderID provider) {
    // Missing parents are made private from the start; the console's own folder goes through the
    // one private-folder maker, which refuses a link or a folder open to others in its place.
    std::vector<std::filesystem::path> missing;
    for (auto at = folder.parent_path(); !at.empty() && !std::filesystem::exists(at);
         at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        if (::mkdir(at->c_str(), 0700) != 0 && errno != EEXIST)
            throw CorvaneError::launchFailed(provider, "the console's folder: " +
                                                           std::string(std::strerror(errno)));
    }
    try {
        makePrivateFolder(folder);
    } catch (const SystemError &error) {
        throw CorvaneError::launchFailed(provider,
                                         "the console's folder: " + std::string(error.what()));
    }
}

ConsoleLauncher::Launch ConsoleLauncher::launch(const ConsoleLaunchOptions &options,
                                                const ProviderAvailability &availability) {
    constexpr auto claude = ProviderID::claudeCode;
    if (!availability.isInstalled()) {
        if (auto reason = availability.unusableReason())
            throw CorvaneError::providerUnusable(claude, *reason);
        throw CorvaneError::providerNotInstalled(claude);
    }
    if (!availability.capabilities().contains(ProviderCapabilities::remoteControl()))
        throw CorvaneError::providerUnusable(claude, std::string(needsRemoteControl));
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
    auto started = processes_->launchConsole(*spec, claude, execution, token);
    return Launch{std::move(started), std::move(token)};
}

} // namespace corvane::core
