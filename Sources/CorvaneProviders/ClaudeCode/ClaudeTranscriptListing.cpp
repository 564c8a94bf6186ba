#include "CorvaneProviders/ClaudeCode/ClaudeCodeProvider.h"

#include "CorvaneProviders/ClaudeCode/ClaudeRecords.h"
#include "CorvaneProviders/Support/FileLookup.h"
#include "CorvaneProviders/Support/FileTimes.h"
#include "CorvaneProviders/Support/JsonLines.h"
#include "CorvaneProviders/Support/TranscriptTail.h"
#include "CorvaneProviders/Support/TurnText.h"

#include <limits>
#include <tuple>

namespace corvane::providers {

namespace {

enum class EntryKind { folder, gone, plainFile, unlistable };

// One entry of "projects": a project folder with its files, or something else. The listing
// does not mark folders, so a plain file beside the project folders shows itself only by
// refusing to be listed as a folder.
EntryKind lookupProjectFolder(FileSystemReading &fileSystem, const std::filesystem::path &entry,
                              std::vector<std::filesystem::path> &files) {
    try {
        files = fileSystem.contentsOfDirectory(entry);
        return EntryKind::folder;
    } catch (const NotAFolder &) {
        return EntryKind::plainFile;
    } catch (const std::exception &) {
    }
    if (lookup(fileSystem, entry).kind() == FileLookup::Kind::gone)
        return EntryKind::gone;
    return EntryKind::unlistable;
}

} // namespace

TranscriptListing ClaudeCodeProvider::transcriptListing() const {
    TranscriptListing listing;
    FileSystemReading &fileSystem = *context_.fileSystem;
    std::filesystem::path projects = root() / "projects";
    FolderLookup top = lookupFolder(fileSystem, projects);
    if (top.kind() == FolderLookup::Kind::gone)
        return listing;
    if (top.kind() == FolderLookup::Kind::unknown) {
        listing.unlisted.push_back(projects);
        return listing;
    }
    for (const auto &entry : top.entries()) {
        std::vector<std::filesystem::path> files;
        switch (lookupProjectFolder(fileSystem, entry, files)) {
        case EntryKind::gone:
        case EntryKind::plainFile:
            continue;
        case EntryKind::unlistable:
            listing.unlisted.push_back(entry);
            continue;
        case EntryKind::folder:
            break;
        }
        for (const auto &file : files) {
            if (file.extension() != ".jsonl")
                continue;
            std::string id = file.stem().string();
            FileLookup found = lookup(fileSystem, file);
            switch (found.kind()) {
            case FileLookup::Kind::gone:
                break;
            case FileLookup::Kind::unknown:
                listing.unsure.insert_or_assign(id, file);
                break;
            case FileLookup::Kind::found: {
                TranscriptFile transcript{file, found.metadata()->modifiedAt,
                                          found.metadata()->size};
                // The same conversation in two project folders: the newer file counts.
                auto [existing, inserted] = listing.files.try_emplace(id, transcript);
                if (!inserted && isNewerFile(transcript, existing->second))
                    existing->second = transcript;
                break;
            }
            }
        }
    }
    return listing;
}

TranscriptListing ClaudeCodeProvider::transcriptListing(IndexPass &pass) const {
    return pass.value(listingCacheKey, [this] { return transcriptListing(); });
}

ConversationTurns ClaudeCodeProvider::turns(const ProviderSessionID &,
                                            const std::filesystem::path &transcript,
                                            std::optional<int> limit) {
    TolerantDecoder decoder;
    auto decode = [&decoder](std::string_view line) -> std::optional<TranscriptTail::DecodedTurn> {
        auto record = decoder.decode(line, [](TolerantDecoder::Document &document) {
            return ClaudePreviewRecord::read(document);
        });
        if (!record)
            return std::nullopt;
        auto role = record->role();
        if (!role || !record->message || !record->message->content)
            return std::nullopt;
        const auto &content = *record->message->content;
        std::optional<std::string> text;
        if (auto typed = content.typedText())
            text = asTurnText(*typed, std::numeric_limits<std::size_t>::max());
        if (!text) {
            if (!content.isImageOnly())
                return std::nullopt;
            text = "[image]";
        }
        if (*role == ConversationTurn::Role::user && ClaudePreviewRecord::isInjected(*text))
            return std::nullopt;
        return TranscriptTail::DecodedTurn{*role, std::move(*text), record->timestamp};
    };
    std::optional<std::int64_t> wanted;
    if (limit)
        wanted = *limit;
    return TranscriptTail::turns(transcript, *context_.fileSystem, wanted, decode);
}

} // namespace corvane::providers
