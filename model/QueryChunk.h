#pragma once

#include "model/Date.h"
#include "model/IngestCursor.h"
#include "model/ParseHealth.h"
#include "model/PublishedArtifact.h"
#include "model/QuerySource.h"
#include "model/RawValueEnum.h"
#include "model/SessionKey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

// One prompt as the session list shows and searches it.
struct UserQuery {
    // The prompt's ordinal within its session; the store keeps one prompt per session and ordinal.
    std::int64_t sequence = 0;
    std::string previewText;
    std::optional<Date> timestamp;

    UserQuery() = default;
    // Without a search text the prompt is found by its preview text; an empty one stays empty.
    UserQuery(std::int64_t sequence, std::string previewText,
              std::optional<std::string> searchText = std::nullopt,
              std::optional<Date> timestamp = std::nullopt)
        : sequence(sequence), previewText(std::move(previewText)), timestamp(timestamp),
          searchText_(searchText && *searchText != this->previewText
                          ? std::move(searchText)
                          : std::nullopt) {}

    // The text the prompt is found by.
    const std::string &searchText() const { return searchText_ ? *searchText_ : previewText; }

    bool operator==(const UserQuery &other) const {
        return sequence == other.sequence && previewText == other.previewText &&
               searchText() == other.searchText() && timestamp == other.timestamp;
    }

private:
    // Absent when it is the preview text, so that a long prompt is held once, not twice.
    std::optional<std::string> searchText_;
};

// The result of reading one prompt source once. It only carries the read to its consumer.
struct QueryChunk {
    enum class Mode {
        // Continued from a checkpoint: adds to what was read from the source before.
        append,
        // Read from the first byte: takes the place of everything read from the source before.
        replaceAll,
    };

    QuerySource source;
    std::unordered_map<SessionKey, std::vector<UserQuery>> queries;
    std::unordered_map<SessionKey, std::vector<PublishedArtifact>> artifacts;
    Mode mode = Mode::append;
    IngestCursor cursor;
    ParseHealth health;
};

// The store records these texts, so they are part of its format.
template <> struct RawValues<QueryChunk::Mode> {
    static constexpr std::string_view typeName = "Mode";
    static constexpr std::array table{
        std::pair{QueryChunk::Mode::append, "append"},
        std::pair{QueryChunk::Mode::replaceAll, "replaceAll"},
    };
};

} // namespace corvane

template <> struct std::hash<corvane::UserQuery> {
    std::size_t operator()(const corvane::UserQuery &query) const noexcept;
};
