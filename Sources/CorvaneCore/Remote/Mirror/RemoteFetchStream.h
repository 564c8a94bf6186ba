#pragma once

#include "CorvaneCore/Remote/Mirror/RemoteFetchRequest.h"
#include "CorvaneCore/Remote/Scripts/AnswerFraming.h"
#include "CorvaneCore/Remote/Scripts/GzipStreamDecoder.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace corvane::core {

// Reads the answer of a script whose long output is one gzip stream of frames and records:
// the start mark line, then gzip; fed slice by slice as the output arrives.
class RemoteFetchStream {
public:
    struct Begin {
        std::string path;
        std::int64_t offset = 0;
        std::int64_t count = 0;
        bool operator==(const Begin &) const = default;
    };
    // The next non-empty piece of the current frame's bytes.
    struct Piece {
        Bytes data;
        bool operator==(const Piece &) const = default;
    };
    struct End {
        std::string path;
        std::optional<std::uint64_t> inode;
        std::optional<std::int64_t> size;
        bool operator==(const End &) const = default;
    };
    struct Record {
        std::string tag;
        std::vector<std::string> fields;
        bool operator==(const Record &) const = default;
    };
    using Event = std::variant<Begin, Piece, End, Record>;

    class Failure : public std::exception {
    public:
        enum class Kind { gzip, frame, noStartMark, truncated };
        static Failure gzip(GzipStreamDecoder::Failure failure);
        static Failure frame(std::string line);
        static Failure noStartMark() {
            return Failure(Kind::noStartMark, "the fetch did not start");
        }
        static Failure truncated() { return Failure(Kind::truncated, "the fetch was cut off"); }
        static Failure longLine(std::size_t limit);

        Kind kind() const { return kind_; }
        const char *what() const noexcept override { return description_.c_str(); }
        bool operator==(const Failure &other) const {
            return kind_ == other.kind_ && description_ == other.description_;
        }

    private:
        Failure(Kind kind, std::string description)
            : kind_(kind), description_(std::move(description)) {}
        Kind kind_;
        std::string description_;
    };

    // Skips everything up to and including the first start mark followed by a line feed.
    static RemoteFetchStream withStartMark(std::string startMark);
    // For output whose start mark was already taken off; lines whose first field is one of the
    // tags are handed out as records.
    static RemoteFetchStream afterStartMark(std::set<std::string> recordTags);

    // A frame or record line names one path and a few numbers; a longer one is not an answer
    // but a flood, and is never held whole.
    static constexpr std::size_t longestLine = 1024 * 1024;

    // The events this slice completes, in order. Throws Failure, a `frame` one also once a line,
    // whole or still waiting for its line feed, is longer than `longestLine`. A slice that
    // completes events before its failure hands them over, and the next call (or finish) throws
    // the failure: the events come out the same whatever the slices.
    std::vector<Event> feed(const Bytes &slice);
    // Throws Failure when the answer is incomplete.
    void finish() const;

private:
    struct Header {};
    struct Body {
        std::string path;
        std::int64_t remaining = 0;
    };
    struct Post {
        std::string path;
    };
    using State = std::variant<Header, Body, Post>;

    RemoteFetchStream(std::string startMark, bool started, std::set<std::string> recordTags);
    bool parseStep(std::vector<Event> &events);

    StartMarkScanner scanner_;
    std::unique_ptr<GzipStreamDecoder> decoder_;
    bool started_ = false;
    AnswerLineBuffer plain_;
    State state_ = Header{};
    std::set<std::string> recordTags_;
    // A failure met after events that were handed over, thrown at the next call.
    std::optional<Failure> failure_;
};

// Gathers a fetch answer's events into whole chunks. When it knows the requests, a frame that
// claims more bytes than its request asked for is not buffered: it comes out empty, which its
// request judges short.
class RemoteFetchCollector {
public:
    RemoteFetchCollector() = default;
    explicit RemoteFetchCollector(const std::vector<RemoteFetchRequest> &requests);

    std::vector<RemoteFetchChunk> add(const std::vector<RemoteFetchStream::Event> &events);

private:
    std::optional<std::int64_t> askedLength(const std::string &path, std::int64_t offset) const;

    std::vector<RemoteFetchRequest> requests_;
    std::optional<RemoteFetchChunk> current_;
    bool currentOversized_ = false;
};

} // namespace corvane::core
