// The second agent's records: each line of a rollout file read by every reader that meets such
// lines. A line that does not decode is counted, never thrown.
#include "CorvaneProviders/Codex/CodexRecords.h"
#include "CorvaneProviders/Codex/CodexTokenCount.h"
#include "CorvaneProviders/Codex/CodexTurn.h"
#include "CorvaneProviders/Support/JsonLines.h"
#include "FuzzInput.h"

using namespace corvane;
using namespace corvane::providers;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    TolerantDecoder decoder;
    for (std::string_view line : input.lines()) {
        if (auto meta = decoder.decode(line, &CodexSessionMeta::decode))
            if (meta->payload) {
                meta->payload->marksSubagent();
                sessionOrigin(meta->payload->source);
            }
        if (auto event = decoder.decode(line, &CodexEventRecord::decode))
            if (event->payload)
                if (event->payload->item)
                    event->payload->item->text();
        decoder.decode(line, &CodexPreviewRecord::decode);
        decoder.decode(line, &CodexIndexRecord::decode);
        decoder.decode(line, &CodexTokenCount::decode);
        decoder.decode(line, &CodexTurnRecord::decode);
        CodexDates::date(line);
    }
    return 0;
}
