#include "CorvaneCore/Remote/Mirror/FetchAnswer.h"

#include "CorvaneCore/Remote/Mirror/RemoteFetchStream.h"
#include "model/Log.h"

#include <algorithm>

namespace corvane::core {

namespace {

constexpr std::size_t sliceSize = 1'048'576;
constexpr std::size_t markSearchSpan = 4096;

} // namespace

std::vector<RemoteFetchChunk> fetchedChunks(const Bytes &output, const FetchScript &fetch,
                                            const std::string &machine) {
    const Bytes markLine = bytes::fromText(fetch.script.startMark + "\n");
    // The runner normally hands over only what followed the mark; output that still holds it
    // is read from after it.
    const auto searchEnd =
        output.begin() +
        static_cast<std::ptrdiff_t>(std::min(output.size(), markLine.size() + markSearchSpan));
    auto body = std::search(output.begin(), searchEnd, markLine.begin(), markLine.end());
    body = body == searchEnd ? output.begin() : body + static_cast<std::ptrdiff_t>(markLine.size());

    RemoteFetchStream stream = RemoteFetchStream::withStartMark(fetch.script.startMark);
    RemoteFetchCollector collector(fetch.requests);
    std::vector<RemoteFetchChunk> chunks;
    try {
        stream.feed(markLine);
        for (auto from = body; from != output.end();) {
            const auto to = from + std::min<std::ptrdiff_t>(sliceSize, output.end() - from);
            for (auto &chunk : collector.add(stream.feed(Bytes(from, to)))) {
                chunks.push_back(std::move(chunk));
            }
            from = to;
        }
        stream.finish();
    } catch (const RemoteFetchStream::Failure &failure) {
        Log::remote().notice("mirror {}: a fetch ended early: {}", Log::pub(machine),
                             Log::pub(failure));
    }
    return chunks;
}

} // namespace corvane::core
