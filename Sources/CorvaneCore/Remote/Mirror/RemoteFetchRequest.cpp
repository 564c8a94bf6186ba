/*
 * Works out which byte range of a remote file to ask for, and decides from the answer whether the
 * bytes can be used. An append asks again for the last bytes of the local copy, so that judge can
 * tell a file that grew from one that was rewritten.
 */
#include "CorvaneCore/Remote/Mirror/RemoteFetchRequest.h"

#include <algorithm>

namespace corvane::core {

RemoteFetchRequest RemoteFetchRequest::whole(std::string path, std::int64_t size,
                                             std::uint64_t inode, std::int64_t batch) {
    return {std::move(path), 0, std::min(size, batch), inode, std::nullopt};
}

// With a copy of 1000 bytes, a 64-byte tail, a remote size of 5000 and a batch of 1000, this asks
// for 1064 bytes from offset 936. The tail must be the end of the copy; a shorter one gives a
// shorter overlap.
RemoteFetchRequest RemoteFetchRequest::append(std::string path, std::int64_t copySize,
                                              const Bytes &copyTail, std::int64_t remoteSize,
                                              std::uint64_t inode, std::int64_t batch) {
    const std::int64_t n =
        std::min({overlapLength, copySize, static_cast<std::int64_t>(copyTail.size())});
    const std::int64_t offset = copySize - n;
    Bytes overlap(copyTail.end() - n, copyTail.end());
    return {std::move(path), offset, std::min(n + batch, remoteSize - offset), inode,
            std::move(overlap)};
}

RemoteFetchVerdict RemoteFetchRequest::judge(const RemoteFetchChunk &chunk) const {
    using Reason = RemoteFetchVerdict::Reason;
    if (chunk.path != path || chunk.offset != offset) {
        return RemoteFetchVerdict::discard(Reason::notAsked);
    }
    const auto count = static_cast<std::int64_t>(chunk.data.size());
    if (count != length) {
        return RemoteFetchVerdict::discard(Reason::short_);
    }
    if (!chunk.postInode || !chunk.postSize) {
        return RemoteFetchVerdict::discard(Reason::gone);
    }
    if (*chunk.postInode != inode) {
        return RemoteFetchVerdict::discard(Reason::replaced);
    }
    // Growth during the fetch is accepted; only a file that now ends before the range does is
    // refused.
    if (*chunk.postSize < offset + count) {
        return RemoteFetchVerdict::discard(Reason::shrank);
    }
    if (overlap && !overlap->empty()) {
        // The same inode with different overlap bytes means the content was rewritten in place, so
        // the copy cannot be extended.
        if (chunk.data.size() < overlap->size() ||
            !std::equal(overlap->begin(), overlap->end(), chunk.data.begin())) {
            return RemoteFetchVerdict::fetchWhole();
        }
        // The overlap is cut off, so the kept data starts at the copy's old end: 936 + 64 = 1000
        // in the example for append.
        return RemoteFetchVerdict::keep(
            Bytes(chunk.data.begin() + overlap->size(), chunk.data.end()),
            offset + static_cast<std::int64_t>(overlap->size()));
    }
    return RemoteFetchVerdict::keep(chunk.data, offset);
}

} // namespace corvane::core
