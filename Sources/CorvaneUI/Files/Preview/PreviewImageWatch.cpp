/*
 * Decides which image sources need another look by comparing two serials per source: the one its
 * last answered look began at and the one its last change was given. A caller notes serial()
 * before it starts a look and hands that same number to looked() with the answers. watch() sets
 * the path table through which changed() turns file changes into sources.
 */
#include "CorvaneUI/Files/Preview/PreviewImageWatch.h"

#include "CorvaneCore/Files/FilePathText.h"

#include <algorithm>

namespace corvane::ui {

std::set<std::string> PreviewImageWatch::fresh() const {
    std::set<std::string> sources;
    for (const auto &[source, serial] : looked_) {
        const auto changed = changed_.find(source);
        // A source that never changed counts as 0, so a look begun at 0 covers it. After a change
        // stamped 3, a look begun at 2 is stale and one begun at 3 is fresh.
        if (serial >= (changed == changed_.end() ? 0 : changed->second))
            sources.insert(source);
    }
    return sources;
}

void PreviewImageWatch::looked(const std::set<std::string> &answered, int serial) {
    for (const std::string &source : answered)
        looked_[source] = serial;
}

bool PreviewImageWatch::watch(const core::MarkdownPreview &preview, const std::string &folder) {
    std::map<std::string, std::vector<std::string>> next;
    // Sources that yield no path are left out; several may share one path.
    for (const std::string &source : preview.imageSources())
        if (auto path = core::MarkdownPreview::machineImagePath(source, folder))
            next[core::FilePathText::trimmed(*path)].push_back(source);
    if (next == watched_)
        return false;
    watched_ = std::move(next);
    return true;
}

std::vector<std::string> PreviewImageWatch::paths() const {
    std::vector<std::string> paths;
    for (const auto &[path, sources] : watched_)
        paths.push_back(path);
    return paths;
}

bool PreviewImageWatch::changed(const std::vector<ProjectFileChange> &changes) {
    std::set<std::string> concerned;
    const bool everything = std::any_of(changes.begin(), changes.end(), [](const auto &change) {
        return change.flags.contains(FileChangeFlags::mustRescan) ||
               change.flags.contains(FileChangeFlags::rootChanged);
    });
    for (const auto &[path, sources] : watched_)
        if (everything)
            concerned.insert(sources.begin(), sources.end());
    if (!everything)
        for (const ProjectFileChange &change : changes)
            if (auto found = watched_.find(core::FilePathText::trimmed(change.path));
                found != watched_.end())
                concerned.insert(found->second.begin(), found->second.end());
    if (concerned.empty())
        return false;
    // Raised before stamping, so looks begun earlier compare lower than this batch.
    ++serial_;
    for (const std::string &source : concerned)
        changed_[source] = serial_;
    return true;
}

bool PreviewImageWatch::changedSince(int serial) const {
    return std::any_of(changed_.begin(), changed_.end(),
                       [serial](const auto &entry) { return entry.second > serial; });
}

} // namespace corvane::ui
