/*
 * Rebuilds the prompts still waiting in a session by replaying the queue operations in its
 * transcript. queuedPrompts reads the end of the file, splits it into lines and passes them to
 * fold, which applies them in file order to a list and numbers what remains. The order matters,
 * since a removal acts on the queue as the lines before it left it.
 */
#include "CorvaneProviders/ClaudeCode/ClaudeQueuedPrompts.h"

#include "CorvaneProviders/ClaudeCode/ClaudeCodeProvider.h"
#include "CorvaneProviders/ClaudeCode/ClaudeRecords.h"

#include <algorithm>

namespace corvane::providers {

std::vector<QueuedPrompt> ClaudeQueuedPrompts::fold(const std::vector<std::string_view> &lines,
                                                    TolerantDecoder &decoder) {
    struct Entry {
        std::string text;
        std::optional<Date> queuedAt;
    };
    std::vector<Entry> queue;
    for (std::string_view line : lines) {
        auto record = decoder.decode(line, [](TolerantDecoder::Document &document) {
            return ClaudeTranscriptRecord::read(document);
        });
        if (!record || record->type != "queue-operation" || record->isSidechain.value_or(false) ||
            !record->operation)
            continue;
        const std::string &operation = *record->operation;
        if (operation == "enqueue") {
            if (record->content)
                queue.push_back({*record->content, record->timestamp});
        } else if (operation == "dequeue" || operation == "remove") {
            // With a text, the first equal entry goes, so of two equal prompts the earlier one
            // leaves first. Without a text, the front entry goes.
            auto found = record->content ? std::find_if(queue.begin(), queue.end(),
                                                        [&](const Entry &entry) {
                                                            return entry.text == *record->content;
                                                        })
                                         : queue.begin();
            // Covers a text that is not queued as well as an empty queue, where begin() equals
            // end() and must not be erased.
            if (found != queue.end())
                queue.erase(found);
        } else if (operation == "popAll") {
            queue.clear();
        }
    }
    std::vector<QueuedPrompt> prompts;
    // The number is the position in the remaining queue, from 0, so a prompt's number changes once
    // one before it is gone.
    for (std::size_t i = 0; i < queue.size(); ++i)
        prompts.push_back(QueuedPrompt{static_cast<std::int64_t>(i), std::move(queue[i].text),
                                       queue[i].queuedAt});
    return prompts;
}

std::vector<QueuedPrompt>
ClaudeCodeProvider::queuedPrompts(const ProviderSessionID &,
                                  const std::filesystem::path &transcript) {
    auto metadata = context_.fileSystem->metadata(transcript);
    if (!metadata)
        return {};
    // With a window of 100 bytes, a file of 250 is read from 150 on, and a file of 80 from 0.
    // Operations before the offset are not replayed.
    std::uint64_t offset = metadata->size >= queueWindow ? metadata->size - queueWindow : 0;
    Bytes bytes = context_.fileSystem->read(transcript, offset,
                                            static_cast<std::int64_t>(metadata->size - offset));
    std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    // These views point into bytes, which must stay alive and unchanged until fold returns.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty())
            lines.push_back(line);
        // Keeps a last line that has no line break. Going on would also never end, since npos + 1
        // wraps to 0 and removes nothing.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    TolerantDecoder decoder;
    return ClaudeQueuedPrompts::fold(lines, decoder);
}

} // namespace corvane::providers
