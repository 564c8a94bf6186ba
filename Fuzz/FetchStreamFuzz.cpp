// The mirror's fetch stream: frames of fetched files in a gzip stream, as a computer sends them.
// An even first byte has the rest compressed here, so that the frames themselves are fuzzed;
// an odd one feeds the rest as it is, so that the gzip decoder is. Either way it arrives in
// slices, and only the stream's Failure may escape.
#include "CorvaneCore/Remote/Mirror/RemoteFetchRequest.h"
#include "CorvaneCore/Remote/Mirror/RemoteFetchStream.h"
#include "FuzzInput.h"
#include "MirrorTestSupport.h"

using namespace corvane;
using namespace corvane::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    const bool raw = input.front() % 2 == 1;
    const Bytes rest = input.rest().bytes();
    const Bytes stream = raw ? rest : core::testing::gzipped(bytes::toText(rest));
    const fuzz::FuzzInput sent(stream.data(), stream.size());
    auto fetch = RemoteFetchStream::afterStartMark({"#stat", "#gone"});
    // One collector that knows what was asked, as the mirror's, and one that does not.
    RemoteFetchRequest asked;
    asked.path = "/h/a.jsonl";
    asked.length = 64;
    RemoteFetchCollector knowing({asked});
    RemoteFetchCollector blind;
    try {
        for (const Bytes &slice : sent.slices(1 + (input.front() / 2) % 97)) {
            const auto events = fetch.feed(slice);
            knowing.add(events);
            blind.add(events);
        }
        fetch.finish();
    } catch (const RemoteFetchStream::Failure &) {
    }
    return 0;
}
