// Remote file answers: what a computer's file scripts print, read by every reader of such
// answers, for a computer of either userland (the first byte chooses it and how the answer was
// cut off). A reader refuses an answer with a ProjectFileError; nothing else may escape.
#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Files/RemoteFileScripts.h"
#include "CorvaneCore/Remote/Scripts/RemoteFileDialect.h"
#include "FuzzInput.h"

#include <functional>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::RemoteFileScripts;

namespace {

const std::string token = "CORVANE_0123456789abcdef";
const std::string sentinel = "CORVANE_END_0123456789abcdef";

// Each reader runs in its own call, so a refusal by one does not keep the next from reading the
// same bytes. An exception of another type passes through and ends the run.
void refusedOrRead(const std::function<void()> &read) {
    try {
        read();
    } catch (const ProjectFileError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    RemoteFileDialect dialect;
    // Bit 0 sets the system here and the flavour below, so the two agree: darwin with bsd, linux
    // with gnu.
    dialect.system.kind = input.front() & 1 ? RemoteConnectReport::System::Kind::darwin
                                            : RemoteConnectReport::System::Kind::linux;
    dialect.flavour =
        input.front() & 1 ? RemoteFileDialect::Flavour::bsd : RemoteFileDialect::Flavour::gnu;
    dialect.digest = RemoteFileTools::Digest::sha256sum;
    dialect.base64Decode = "-d";
    // Bit 1 set means a file system that ignores case. An empty input has a front byte of 0:
    // linux, gnu, case-sensitive, not truncated.
    dialect.isCaseSensitive = (input.front() & 2) == 0;
    dialect.runtimeFolder = "/run/user/1000/corvane";
    dialect.home = "/home/dev";

    const Bytes output = input.rest().bytes();
    RemoteRunResult result;
    result.output = output;
    result.isTruncated = (input.front() & 4) != 0;
    // From 1 to 200, out of the same byte as the flags: 7 gives darwin, ignoring case, truncated,
    // with a limit of 8; 200 wraps to a limit of 1.
    const std::int64_t limit = 1 + input.front() % 200;

    refusedOrRead([&] { parseStat(output, dialect); });
    refusedOrRead([&] { parsePeek(output, dialect); });
    refusedOrRead([&] { parseResolve(output); });
    refusedOrRead([&] { reading(output, limit, dialect); });
    // Readers given `result` also see the truncation flag; those given `output` see the bytes
    // alone. What they return is dropped, since only what escapes them counts.
    refusedOrRead([&] { parseRead(result, limit, dialect); });
    refusedOrRead([&] { parseSave(result, limit, dialect); });
    refusedOrRead([&] { parseCreate(output, dialect); });
    refusedOrRead([&] { parseCopyStep(output); });
    refusedOrRead([&] { parseCopyFinish(output); });
    refusedOrRead([&] { changedPaths(output, "moved", 2, "move"); });
    refusedOrRead([&] { tokenRecords(output, token, 3); });
    refusedOrRead([&] { gnuListing(output, sentinel); });
    refusedOrRead([&] { bsdListing(output, sentinel); });
    refusedOrRead([&] { parseList(result, "/home/dev/project", true, sentinel, dialect); });
    refusedOrRead([&] { parseProjectList(result, token, false); });
    return 0;
}
