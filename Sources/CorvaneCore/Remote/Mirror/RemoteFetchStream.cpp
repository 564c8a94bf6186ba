#include "CorvaneCore/Remote/Mirror/RemoteFetchStream.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "model/Unicode.h"

#include <algorithm>
#include <charconv>

namespace corvane::core {

namespace {

std::vector<std::string> tabFields(const std::string &line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

// An optional sign and decimal digits, nothing else.
template <typename Integer> std::optional<Integer> decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
            return std::nullopt;
        }
    }
    Integer value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

RemoteFetchStream::Failure RemoteFetchStream::Failure::gzip(GzipStreamDecoder::Failure failure) {
    return Failure(Kind::gzip, failure.what());
}

RemoteFetchStream::Failure RemoteFetchStream::Failure::frame(std::string line) {
    return Failure(Kind::frame,
                   "the fetch sent a frame it should not have: " + FilePathText::quoted(line));
}

RemoteFetchStream::RemoteFetchStream(std::string startMark, bool started,
                                     std::set<std::string> recordTags)
    : startMark_(std::move(startMark)), decoder_(std::make_unique<GzipStreamDecoder>()),
      started_(started), recordTags_(std::move(recordTags)) {}

RemoteFetchStream RemoteFetchStream::withStartMark(std::string startMark) {
    return RemoteFetchStream(std::move(startMark), false, {});
}

RemoteFetchStream RemoteFetchStream::afterStartMark(std::set<std::string> recordTags) {
    return RemoteFetchStream({}, true, std::move(recordTags));
}

std::vector<RemoteFetchStream::Event> RemoteFetchStream::feed(const Bytes &slice) {
    std::vector<Event> events;
    const std::uint8_t *data = slice.data();
    std::size_t size = slice.size();
    if (!started_) {
        raw_.insert(raw_.end(), slice.begin(), slice.end());
        const std::string mark = startMark_ + "\n";
        const auto found = std::search(raw_.begin(), raw_.end(), mark.begin(), mark.end());
        if (found == raw_.end()) {
            return events;
        }
        started_ = true;
        Bytes rest(found + static_cast<std::ptrdiff_t>(mark.size()), raw_.end());
        raw_.clear();
        raw_.shrink_to_fit();
        Bytes plain;
        try {
            plain = decoder_->decode(rest);
        } catch (const GzipStreamDecoder::Failure &failure) {
            throw Failure::gzip(failure);
        }
        plain_.insert(plain_.end(), plain.begin(), plain.end());
        parse(events);
        return events;
    }
    try {
        const Bytes plain = decoder_->decode(data, size);
        plain_.insert(plain_.end(), plain.begin(), plain.end());
    } catch (const GzipStreamDecoder::Failure &failure) {
        throw Failure::gzip(failure);
    }
    parse(events);
    return events;
}

void RemoteFetchStream::parse(std::vector<Event> &events) {
    try {
        while (parseStep(events)) {
        }
    } catch (...) {
        plain_.erase(plain_.begin(), plain_.begin() + static_cast<std::ptrdiff_t>(read_));
        read_ = 0;
        throw;
    }
    plain_.erase(plain_.begin(), plain_.begin() + static_cast<std::ptrdiff_t>(read_));
    read_ = 0;
}

bool RemoteFetchStream::parseStep(std::vector<Event> &events) {
    if (auto *body = std::get_if<Body>(&state_)) {
        const std::size_t unconsumed = plain_.size() - read_;
        if (unconsumed == 0) {
            return false;
        }
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(unconsumed), body->remaining));
        const auto from = plain_.begin() + static_cast<std::ptrdiff_t>(read_);
        events.push_back(Piece{Bytes(from, from + static_cast<std::ptrdiff_t>(n))});
        read_ += n;
        if (static_cast<std::int64_t>(n) == body->remaining) {
            state_ = Post{std::move(body->path)};
        } else {
            body->remaining -= static_cast<std::int64_t>(n);
        }
        return true;
    }
    const std::optional<std::string> line = takeLine();
    if (!line) {
        return false;
    }
    const std::vector<std::string> fields = tabFields(*line);
    if (auto *post = std::get_if<Post>(&state_)) {
        if (fields.size() != 4 || fields[0] != "#post" || fields[1] != post->path) {
            throw Failure::frame(*line);
        }
        events.push_back(
            End{fields[1], decimal<std::uint64_t>(fields[2]), decimal<std::int64_t>(fields[3])});
        state_ = Header{};
        return true;
    }
    if (!recordTags_.empty() && recordTags_.contains(fields[0])) {
        events.push_back(Record{fields[0], {fields.begin() + 1, fields.end()}});
        return true;
    }
    if (fields.size() != 4 || fields[0] != "#fetch") {
        throw Failure::frame(*line);
    }
    const auto offset = decimal<std::int64_t>(fields[2]);
    const auto count = decimal<std::int64_t>(fields[3]);
    if (!offset || !count || *count < 0) {
        throw Failure::frame(*line);
    }
    events.push_back(Begin{fields[1], *offset, *count});
    if (*count == 0) {
        state_ = Post{fields[1]};
    } else {
        state_ = Body{fields[1], *count};
    }
    return true;
}

std::optional<std::string> RemoteFetchStream::takeLine() {
    const auto from = plain_.begin() + static_cast<std::ptrdiff_t>(read_);
    const auto feed = std::find(from, plain_.end(), std::uint8_t{'\n'});
    if (feed == plain_.end()) {
        return std::nullopt;
    }
    std::string line = unicode::repairUtf8(std::string_view(reinterpret_cast<const char *>(&*from),
                                                            static_cast<std::size_t>(feed - from)));
    read_ = static_cast<std::size_t>(feed - plain_.begin()) + 1;
    return line;
}

void RemoteFetchStream::finish() const {
    if (!started_) {
        throw Failure::noStartMark();
    }
    try {
        decoder_->finish();
    } catch (const GzipStreamDecoder::Failure &) {
        throw Failure::truncated();
    }
    if (!std::holds_alternative<Header>(state_) || !plain_.empty()) {
        throw Failure::truncated();
    }
}

RemoteFetchCollector::RemoteFetchCollector(const std::vector<RemoteFetchRequest> &requests)
    : requests_(requests) {}

std::optional<std::int64_t> RemoteFetchCollector::askedLength(const std::string &path,
                                                              std::int64_t offset) const {
    for (const RemoteFetchRequest &request : requests_) {
        if (request.path == path && request.offset == offset) {
            return request.length;
        }
    }
    return std::nullopt;
}

std::vector<RemoteFetchChunk>
RemoteFetchCollector::add(const std::vector<RemoteFetchStream::Event> &events) {
    std::vector<RemoteFetchChunk> chunks;
    for (const RemoteFetchStream::Event &event : events) {
        if (const auto *begin = std::get_if<RemoteFetchStream::Begin>(&event)) {
            current_ = RemoteFetchChunk{begin->path, begin->offset, {}, {}, {}};
            const auto asked = askedLength(begin->path, begin->offset);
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
