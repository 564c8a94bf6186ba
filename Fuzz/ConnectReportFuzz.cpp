// The remote connect report: what a computer's connect script printed after its start mark,
// read into the report and then into what the application makes of it. Only ParseError may
// escape the reading.
#include "CorvaneCore/Remote/Connection/MachineConnectReading.h"
#include "CorvaneCore/Remote/Scripts/RemoteConnectReport.h"
#include "CorvaneCore/Remote/Scripts/RemoteFileDialect.h"
#include "FuzzInput.h"

using namespace corvane;
using namespace corvane::core;

namespace {

// The marks the seeds were written with.
const std::string startMark = "CORVANE_0123456789abcdef0123456789abcdef";
const std::string opening = "CORVANE_ENVIRONMENT_aa";
const std::string closing = "CORVANE_ENVIRONMENT_END_bb";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    Bytes output = bytes::fromText(startMark + "\n");
    const Bytes printed = input.bytes();
    output.insert(output.end(), printed.begin(), printed.end());
    RemoteConnectReport::records(printed);
    try {
        const RemoteConnectReport report =
            RemoteConnectReport::parse(output, startMark, opening, closing);
        MachineConnectReading::systemRefusal(report);
        MachineConnectReading::systemLine(report);
        MachineConnectReading::tmuxSupport(report);
        MachineConnectReading::executablePaths(report, {});
        if (const auto dialect = RemoteFileDialect::fromReport(report)) {
            dialect->readOnlyReason();
            readOnlyCause(*dialect);
        }
    } catch (const RemoteConnectReport::ParseError &) {
    }
    return 0;
}
