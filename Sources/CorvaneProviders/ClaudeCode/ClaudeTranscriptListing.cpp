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

TranscriptListing ClaudeCodeProvider::transcriptListing(const std::stop_token &stop) const {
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
            if (stop.stop_requested())
                throw IndexPass::Stopped();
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

bool ClaudeCodeProvider::updateListing(TranscriptListing &listing,
                                       const std::vector<std::filesystem::path> &changed) const {
    // What could not be looked at last time is only looked at again by a whole walk.
    if (!listing.unsure.empty() || !listing.unlisted.empty())
        return false;
    const std::filesystem::path projects = (root() / "projects").lexically_normal();
    for (const auto &path : changed) {
        std::filesystem::path normal = path.lexically_normal();
        if (!normal.has_filename() && normal.has_relative_path())
            normal = normal.parent_path();
        const std::filesystem::path inside = normal.lexically_relative(projects);
        if (inside.empty() || *inside.begin() == "..") {
            // Above "projects" (a root that lost events, "/"), or beside it (the history).
            auto above = projects.lexically_relative(normal);
            if (!above.empty() && *above.begin() != "..")
                return false;
            continue;
        }
        const auto depth = std::distance(inside.begin(), inside.end());
        // "projects" itself, or a project folder made, removed or renamed.
        if (depth < 2)
            return false;
        if (depth > 2 || normal.extension() != ".jsonl")
            continue;

        // Named as a whole walk names it.
        const std::filesystem::path url = root() / "projects" / inside;
        const std::string id = url.stem().string();
        auto existing = listing.files.find(id);
        FileLookup found = lookup(*context_.fileSystem, url);
        switch (found.kind()) {
        case FileLookup::Kind::unknown:
            return false;
        case FileLookup::Kind::gone:
            // Another project folder may hold an older copy that counts now.
            if (existing != listing.files.end() && existing->second.url == url)
                return false;
            break;
        case FileLookup::Kind::found: {
            TranscriptFile transcript{url, found.metadata()->modifiedAt, found.metadata()->size};
            if (existing == listing.files.end())
                listing.files.emplace(id, transcript);
            else if (existing->second.url == url || isNewerFile(transcript, existing->second))
                existing->second = transcript;
            break;
        }
        }
    }
    return true;
}

std::shared_ptr<const TranscriptListing>
ClaudeCodeProvider::sharedTranscriptListing(IndexPass &pass) const {
    return pass.value(listingCacheKey, [this, &pass]() -> std::shared_ptr<const TranscriptListing> {
        std::unique_lock guard(listingLock_);
        if (lastListing_ && pass.changedPaths()) {
            // Copying a listing of tens of thousands of transcripts costs more than the pass
            // that follows one change; so the latest walk is brought up to date where it is,
            // unless a listing handed out earlier is still held, which must stay as it was.
            std::shared_ptr<TranscriptListing> updated =
                lastListing_.use_count() == 1 ? std::move(lastListing_)
                                              : std::make_shared<TranscriptListing>(*lastListing_);
            // Until it is whole again, the next run walks everything.
            lastListing_.reset();
            if (updateListing(*updated, *pass.changedPaths())) {
                lastListing_ = updated;
                return updated;
            }
        }
        guard.unlock();
        auto made = std::make_shared<TranscriptListing>(transcriptListing(pass.stopToken()));
        guard.lock();
        lastListing_ = made;
        return made;
    });
}

TranscriptListing ClaudeCodeProvider::transcriptListing(IndexPass &pass) const {
    return *sharedTranscriptListing(pass);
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
