// The hook envelope: a frame as the hook helper sends it. A frame that does not read throws
// HookWireError; one that reads is written again as the same frame's envelope.
#include "FuzzInput.h"
#include "model/HookEnvelope.h"

#include <cstdlib>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    try {
        const HookEnvelope envelope = HookEnvelope::decoded(std::span(data, size));
        const Bytes again = envelope.encoded();
        if (HookEnvelope::decoded(again).payload != envelope.payload)
            std::abort(); // what the hook received reaches the application unchanged
    } catch (const HookWireError &) {
    }
    return 0;
}
