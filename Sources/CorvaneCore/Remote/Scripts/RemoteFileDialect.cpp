/*
 * Condenses a connect report into the facts the file scripts need, and tells from them whether
 * files can be saved or only read. A dialect exists only when reading is possible; what saving
 * needs in addition may be absent.
 */
#include "CorvaneCore/Remote/Scripts/RemoteFileDialect.h"

namespace corvane::core {

namespace {

// A bsd userland must also have a bsd stat, since the two are reported separately. Busybox and
// unknown userlands have no flavour.
std::optional<RemoteFileDialect::Flavour> flavourOf(const RemoteConnectReport &report) {
    if (report.userland == RemoteConnectReport::Userland::gnu)
        return RemoteFileDialect::Flavour::gnu;
    if (report.userland == RemoteConnectReport::Userland::bsd &&
        report.stat == RemoteConnectReport::StatDialect::bsd)
        return RemoteFileDialect::Flavour::bsd;
    return std::nullopt;
}

} // namespace

std::optional<RemoteFileDialect> RemoteFileDialect::fromReport(const RemoteConnectReport &report) {
    using Kind = RemoteConnectReport::System::Kind;
    // These tests come before the dereferences of fileTools and resolver below.
    if (report.system.kind == Kind::unsupported || !report.fileTools || !report.fileTools->resolver)
        return std::nullopt;
    const auto flavour = flavourOf(report);
    if (!flavour)
        return std::nullopt;
    const RemoteFileTools &tools = *report.fileTools;
    RemoteFileDialect dialect;
    dialect.system = report.system;
    dialect.flavour = *flavour;
    dialect.resolver = *tools.resolver;
    dialect.resolvesMissing = tools.resolvesMissing;
    dialect.headTakesNUL = tools.headTakesNUL;
    dialect.digest = tools.digest;
    dialect.base64Decode = tools.base64Decode;
    dialect.copiesAttributes = tools.copiesAttributes();
    dialect.moveRefusesFolders = tools.moveRefusesFolders;
    // Without an answer from the machine, darwin is taken as case-insensitive and linux as
    // case-sensitive.
    dialect.isCaseSensitive = tools.isCaseSensitive.value_or(report.system.kind != Kind::darwin);
    // A folder that was only looked at, or that failed, stays out of here but still appears in
    // corvaneFolder.
    if (report.runtimeState.kind == RemoteConnectReport::RuntimeState::Kind::ready)
        dialect.runtimeFolder = report.runtimeFolder;
    dialect.home = report.home;
    if (const auto git = report.toolPaths.find("git"); git != report.toolPaths.end())
        dialect.git = git->second;
    dialect.corvaneFolder = report.runtimeFolder;
    return dialect;
}

// The first missing need is the one named, in the same order as readOnlyCause, so the two must be
// changed together to keep words and cause in agreement.
std::optional<std::string> RemoteFileDialect::readOnlyReason() const {
    if (!digest)
        return "sha256sum, shasum or openssl was not found";
    if (!base64Decode)
        return "base64 cannot decode there";
    if (!runtimeFolder)
        return "Corvane's runtime folder there could not be made";
    return std::nullopt;
}

std::optional<ReadOnlyCause> readOnlyCause(const RemoteFileDialect &dialect) {
    if (!dialect.digest)
        return ReadOnlyCause::noDigestTool;
    if (!dialect.base64Decode)
        return ReadOnlyCause::noBase64Decoder;
    if (!dialect.runtimeFolder)
        return ReadOnlyCause::noRuntimeFolder;
    return std::nullopt;
}

} // namespace corvane::core
