/*
 * Turns the compressed output of a fetch into events, and the events into chunks. Each slice
 * passes the start mark scanner until the mark is found, then the gzip decoder, and the plain
 * bytes collect in a buffer that parseStep empties. The parser goes from header to body to closing
 * line and back to header, keeping its place between slices. Once the output has ended, finish
 * must be called to learn whether it was complete.
 */
#include "CorvaneCore/Remote/Mirror/RemoteFetchStream.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Remote/Scripts/AnswerFraming.h"
#include "model/Unicode.h"
#include "model/WholeNumber.h"

#include <algorithm>
#include <charconv>

namespace corvane::core {

RemoteFetchStream::Failure RemoteFetchStream::Failure::gzip(GzipStreamDecoder::Failure failure) {
    return Failure(Kind::gzip, failure.what());
}

RemoteFetchStream::Failure RemoteFetchStream::Failure::frame(std::string line) {
    return Failure(Kind::frame,
                   "the fetch sent a frame it should not have: " + FilePathText::quoted(line));
}

RemoteFetchStream::Failure RemoteFetchStream::Failure::longLine(std::size_t limit) {
    return Failure(Kind::frame,
                   "the fetch sent a line longer than " + std::to_string(limit) + " bytes");
}

// When started is true the scanner is never fed, so its empty mark has no effect.
RemoteFetchStream::RemoteFetchStream(std::string startMark, bool started,
                                     std::set<std::string> recordTags)
    : scanner_(std::move(startMark)), decoder_(std::make_unique<GzipStreamDecoder>()),
      started_(started), recordTags_(std::move(recordTags)) {}

RemoteFetchStream RemoteFetchStream::withStartMark(std::string startMark) {
    return RemoteFetchStream(std::move(startMark), false, {});
}

RemoteFetchStream RemoteFetchStream::afterStartMark(std::set<std::string> recordTags) {
    return RemoteFetchStream({}, true, std::move(recordTags));
}

std::vector<RemoteFetchStream::Event> RemoteFetchStream::feed(const Bytes &slice) {
    if (failure_) {
        throw *failure_;
    }
    std::vector<Event> events;
    const Bytes compressed = started_ ? slice : scanner_.feed(slice);
    started_ = started_ || scanner_.hasStarted();
    if (!started_) {
        return events;
    }
    // What the stream held before its damage is parsed first, so that a failure comes after the
    // same events however the answer was cut into reads.
    std::optional<Failure> failure;
    Bytes plain;
    try {
        decoder_->decodeInto(compressed.data(), compressed.size(), plain);
    } catch (const GzipStreamDecoder::Failure &damage) {
        failure = Failure::gzip(damage);
    }
    plain_.append(plain);
    try {
        while (parseStep(events)) {
        }
    } catch (const Failure &frame) {
        // A frame failure replaces a gzip failure from the same slice, because it lies in bytes
        // decoded before the damage.
        failure = frame;
    }
    if (failure && events.empty()) {
        throw *failure;
    }
    // The events parsed before it are handed over; the next call tells the failure.
    failure_ = std::move(failure);
    return events;
}

// Takes one step and returns true if it consumed something, or false if it needs more bytes. feed
// repeats it until it returns false or throws.
bool RemoteFetchStream::parseStep(std::vector<Event> &events) {
    if (auto *body = std::get_if<Body>(&state_)) {
        if (plain_.unread() == 0) {
            return false;
        }
        // A body may arrive in parts: with 10 bytes remaining and 4 buffered, this hands out a
        // piece of 4 and leaves 6 for later slices.
        Bytes piece = plain_.takeBytes(static_cast<std::size_t>(body->remaining));
        const auto n = static_cast<std::int64_t>(piece.size());
        events.push_back(Piece{std::move(piece)});
        if (n == body->remaining) {
            // The path is moved into the new state before the assignment destroys the body, so
            // body must not be used afterwards.
            state_ = Post{std::move(body->path)};
        } else {
            body->remaining -= n;
        }
        return true;
    }
    const std::optional<std::string> raw = plain_.takeLine();
    if (!raw) {
        if (plain_.unread() > longestLine) {
            // Dropping the buffer frees the unfinished line, which would otherwise grow with every
            // slice.
            plain_ = AnswerLineBuffer();
            throw Failure::longLine(longestLine);
        }
        return false;
    }
    // A long line can also arrive whole with its line feed, so it is checked here too and fails
    // the same way however it was cut.
    if (raw->size() > longestLine) {
        throw Failure::longLine(longestLine);
    }
    // Header and closing line are both repaired before their paths are compared, so a path with
    // invalid UTF-8 still matches itself.
    const std::string line = unicode::repairUtf8(*raw);
    const std::vector<std::string> fields = tabFields(line);
    if (auto *post = std::get_if<Post>(&state_)) {
        if (fields.size() != 4 || fields[0] != "#post" || fields[1] != post->path) {
            throw Failure::frame(line);
        }
        // A number that cannot be read leaves its field absent instead of failing the frame; judge
        // then discards the chunk as gone.
        events.push_back(End{fields[1], wholeInteger<std::uint64_t>(fields[2], PlusSign::allowed),
                             wholeInteger<std::int64_t>(fields[3], PlusSign::allowed)});
        state_ = Header{};
        return true;
    }
    // Records are recognised only between frames, since a body or an awaited closing line is
    // handled above.
    if (!recordTags_.empty() && recordTags_.contains(fields[0])) {
        events.push_back(Record{fields[0], {fields.begin() + 1, fields.end()}});
        return true;
    }
    if (fields.size() != 4 || fields[0] != "#fetch") {
        throw Failure::frame(line);
    }
    const auto offset = wholeInteger<std::int64_t>(fields[2], PlusSign::allowed);
    const auto count = wholeInteger<std::int64_t>(fields[3], PlusSign::allowed);
    if (!offset || !count || *count < 0) {
        throw Failure::frame(line);
    }
    events.push_back(Begin{fields[1], *offset, *count});
    if (*count == 0) {
        // An empty frame skips the body state, which would wait for a byte and then emit an empty
        // piece.
        state_ = Post{fields[1]};
    } else {
        state_ = Body{fields[1], *count};
    }
    return true;
}

// A failure held back by feed comes first, as it is the true cause. A complete gzip stream is not
// enough: the parser must also be between frames with nothing left unread.
void RemoteFetchStream::finish() const {
    if (failure_) {
        throw *failure_;
    }
    if (!started_) {
        throw Failure::noStartMark();
    }
    try {
        decoder_->finish();
    } catch (const GzipStreamDecoder::Failure &) {
        throw Failure::truncated();
    }
    if (!std::holds_alternative<Header>(state_) || plain_.unread() != 0) {
        throw Failure::truncated();
    }
}

RemoteFetchCollector::RemoteFetchCollector(const std::vector<RemoteFetchRequest> &requests)
    : requests_(requests) {}

// The first request with the same path and offset counts. Without one there is no limit, and the
// frame's bytes are gathered as they come.
std::optional<std::int64_t> RemoteFetchCollector::askedLength(const std::string &path,
                                                              std::int64_t offset) const {
    for (const RemoteFetchRequest &request : requests_) {
        if (request.path == path && request.offset == offset) {
            return request.length;
        }
    }
    return std::nullopt;
}

// A chunk is returned only when its closing line arrives. Until then it stays in current_, so one
// frame may span several calls. Records are passed over.
std::vector<RemoteFetchChunk>
RemoteFetchCollector::add(const std::vector<RemoteFetchStream::Event> &events) {
    std::vector<RemoteFetchChunk> chunks;
    for (const RemoteFetchStream::Event &event : events) {
        if (const auto *begin = std::get_if<RemoteFetchStream::Begin>(&event)) {
            current_ = RemoteFetchChunk{begin->path, begin->offset, {}, {}, {}};
            const auto asked = askedLength(begin->path, begin->offset);
            // If 100 bytes were asked for and the frame claims 5000, its pieces are dropped and
            // the chunk ends with 0 bytes.
            currentOversized_ = asked && begin->count > *asked;
        } else if (const auto *piece = std::get_if<RemoteFetchStream::Piece>(&event)) {
            if (current_ && !currentOversized_) {
                current_->data.insert(current_->data.end(), piece->data.begin(), piece->data.end());
            }
        } else if (const auto *end = std::get_if<RemoteFetchStream::End>(&event)) {
            if (current_) {
                current_->postInode = end->inode;
                current_->postSize = end->size;
                chunks.push_back(std::move(*current_));
            }
            current_.reset();
            currentOversized_ = false;
        }
    }
    return chunks;
}

} // namespace corvane::core
