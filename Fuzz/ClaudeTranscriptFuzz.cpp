// The first agent's records: each line of a transcript or history file read by every reader
// that meets such lines, and the registry and status-line files read whole. A line that does
// not decode is counted, never thrown.
#include "CorvaneProviders/ClaudeCode/ClaudeArtifactCalls.h"
#include "CorvaneProviders/ClaudeCode/ClaudeRecords.h"
#include "CorvaneProviders/ClaudeCode/ClaudeSessionRegistry.h"
#include "CorvaneProviders/ClaudeCode/ClaudeStatusLine.h"
#include "CorvaneProviders/Support/JsonLines.h"
#include "FuzzInput.h"

using namespace corvane;
using namespace corvane::providers;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    TolerantDecoder decoder;
    for (std::string_view line : input.lines()) {
        if (auto record = decoder.decode(line, &ClaudeTranscriptRecord::read)) {
            record->isTypedUserRecord();
            record->isClearCommand();
            if (const auto *content = record->messageContent()) {
                content->isImageOnly();
                content->typedText();
            }
        }
        decoder.decode(line, &ClaudeHistoryRecord::read);
        if (auto preview = decoder.decode(line, &ClaudePreviewRecord::read))
            (void)preview;
        decoder.decode(line, &ClaudeRecordKind::read);
        if (ClaudeArtifactCalls::mayName(line))
            decoder.decode(line, &ClaudeArtifactCalls::read);
        ClaudePreviewRecord::isInjected(line);
        ClaudeTranscriptRecord::dateFromISO8601(line);
    }
    const Bytes whole = input.bytes();
    ClaudeSessionRegistry::decode(whole);
    if (auto status = ClaudeStatusLineInput::decode(whole))
        status->report(Date());
    return 0;
}
