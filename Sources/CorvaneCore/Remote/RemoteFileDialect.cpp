/*
 * Derives from a connect report how files on a machine can be handled, then names the first need
 * whose lack makes them read-only.
 */
#include "CorvaneCore/Remote/RemoteFileDialect.h"

namespace corvane::core {

std::optional<RemoteFileDialect> RemoteFileDialect::fromReport(const RemoteConnectReport &report) {
    if (report.system.kind == RemoteConnectReport::System::Kind::unsupported || !report.fileTools)
        return std::nullopt;
    RemoteFileDialect dialect;
    dialect.digest = report.fileTools->digest;
    dialect.base64Decode = report.fileTools->base64Decode;
    dialect.copiesAttributes = report.fileTools->copiesAttributes();
    // In any other state the folder stays unset, even if the report names one, and `readOnlyCause`
    // then never reports the files as savable.
    if (report.runtimeState.kind == RemoteConnectReport::RuntimeState::Kind::ready)
        dialect.runtimeFolder = report.runtimeFolder;
    return dialect;
}

// The order decides: without digest and decoder the answer is noDigestTool. `copiesAttributes`
// plays no part.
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
