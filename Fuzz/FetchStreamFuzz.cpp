// The mirror's fetch stream: frames of fetched files in a gzip stream, after a login shell's
// line and the fetch's start mark, as a computer sends them. Fed whole and in slices, as reads
// hand output over, it must give the same chunks, records and failure, and only the stream's
// Failure may escape.
//
// Byte 0 chooses the feed: the slice size, 1 + (byte % 97); with its bit 0x80 set the rest is
// the answer's body as it is, so that the gzip decoder is fuzzed, otherwise it is gzipped here,
// so that the frames themselves are.
#include "CorvaneCore/Remote/Mirror/RemoteFetchRequest.h"
#include "CorvaneCore/Remote/Mirror/RemoteFetchStream.h"
#include "FuzzInput.h"
#include "MirrorTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace corvane;
using namespace corvane::core;

namespace {

constexpr std::int64_t batch = 1'048'576;

struct Outcome {
    std::vector<RemoteFetchChunk> chunks;
    std::vector<RemoteFetchStream::Record> records;
    std::optional<RemoteFetchStream::Failure> failure;
};

const std::vector<RemoteFetchRequest> &requests() {
    static const std::vector<RemoteFetchRequest> asked = {
        RemoteFetchRequest::whole("/h/a.jsonl", 6, 77, batch),
        RemoteFetchRequest::append("/h/b.jsonl", 4, bytes::fromText("abcd"), 20, 78, batch),
        RemoteFetchRequest::whole("/h/gone", 0, 79, batch),
    };
    return asked;
}

Outcome feed(RemoteFetchStream stream, const std::vector<Bytes> &slices) {
    RemoteFetchCollector collector(requests());
    Outcome outcome;
    try {
        for (const Bytes &slice : slices) {
            const auto events = stream.feed(slice);
            for (const auto &event : events)
                if (const auto *record = std::get_if<RemoteFetchStream::Record>(&event))
                    outcome.records.push_back(*record);
            for (auto &chunk : collector.add(events))
                outcome.chunks.push_back(std::move(chunk));
        }
        stream.finish();
    } catch (const RemoteFetchStream::Failure &failure) {
        outcome.failure = failure;
    }
    for (const RemoteFetchChunk &chunk : outcome.chunks)
        for (const RemoteFetchRequest &request : requests())
            if (request.path == chunk.path && request.offset == chunk.offset)
                (void)request.judge(chunk);
    return outcome;
}

void compare(const std::function<RemoteFetchStream()> &make, const Bytes &output,
             std::size_t slice) {
    const fuzz::FuzzInput sent(output.data(), output.size());
    const Outcome whole = feed(make(), {output});
    const Outcome sliced = feed(make(), sent.slices(slice));
    if (whole.chunks != sliced.chunks || whole.records != sliced.records ||
        whole.failure != sliced.failure) {
        std::fprintf(stderr,
                     "fetch stream: fed in slices of %zu it gave %zu chunks%s, whole %zu%s\n",
                     slice, sliced.chunks.size(), sliced.failure ? " and a failure" : "",
                     whole.chunks.size(), whole.failure ? " and a failure" : "");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    const std::size_t slice = 1 + input.front() % 97;
    const bool raw = (input.front() & 0x80) != 0;
    const Bytes rest = input.rest().bytes();
    const Bytes body = raw ? rest : core::testing::gzipped(bytes::toText(rest));
    const Bytes output = core::testing::joined(
        bytes::fromText("motd from the login shell\n" + core::testing::fetchMark + "\n"), body);
    compare([] { return RemoteFetchStream::withStartMark(core::testing::fetchMark); }, output,
            slice);
    // The body alone, as the mirror's watch reads it, with the records it knows.
    compare([] { return RemoteFetchStream::afterStartMark({"#stat", "#gone"}); }, body, slice);
    return 0;
}
