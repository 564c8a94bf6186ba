// The console: a frame as it arrives on the console socket, read as a request and as a reply,
// and a message as the console session's commands read it. A frame that does not read throws
// ConsoleWireError; nothing else may escape.
#include "CorvaneCore/Console/ConsoleCommand.h"
#include "FuzzInput.h"
#include "model/ConsoleEnvelope.h"

using namespace corvane;
using namespace corvane::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    const std::string_view frame = input.text();
    try {
        const ConsoleRequest request = ConsoleRequest::decoded(frame);
        request.description();
        ConsoleCommand::parse(request.prompt);
    } catch (const ConsoleWireError &) {
    }
    try {
        ConsoleReply::decoded(frame).encoded();
    } catch (const ConsoleWireError &) {
    }
    ConsoleCommand::parse(frame);
    ConsoleCommand::number(frame);
    ConsoleCommand::collapsed(frame);
    return 0;
}
