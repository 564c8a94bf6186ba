// The watch channel: what a computer's watch script prints, after noise and its start mark, fed
// in slices of the size the first byte chooses, and every tick folded into a computer's state.
// A record longer than the parser's longest breaks the channel with a RemoteError; nothing else
// may escape.
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "CorvaneCore/Remote/Watch/RemoteWatch.h"
#include "CorvaneCore/Remote/Watch/RemoteWatchState.h"
#include "FuzzInput.h"
#include "MirrorTestSupport.h"

using namespace corvane;
using namespace corvane::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    // A short longest record, so that the fuzzer reaches it.
    RemoteWatchRecordParser parser(testing::watchMark, 4096);
    RemoteWatchState state;
    state.startChannel();
    SteadyInstant now{};
    try {
        parser.feed(bytes::fromText(testing::watchMark + "\n"));
        for (const Bytes &slice : input.rest().slices(1 + input.front() % 61)) {
            for (const RemoteWatchTick &tick : parser.feed(slice)) {
                tick.processesAreComplete();
                now += std::chrono::seconds(1);
                if (tick.number % 2 == 0)
                    state.applyOnce(tick, now);
                else
                    state.apply(tick, now);
                state.tables();
            }
        }
    } catch (const RemoteError &) {
    }
    return 0;
}
