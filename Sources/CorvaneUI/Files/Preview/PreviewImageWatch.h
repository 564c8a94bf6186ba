#pragma once

#include "CorvaneCore/Files/MarkdownPreview.h"

#include "model/ProjectFileEvent.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace corvane::ui {

// The bookkeeping of a Markdown preview's pictures on another computer: which picture files are
// watched for which image sources, which sources changed since the computer was last asked about
// them, and in what order looks and changes came. Serials, not times, order them: a look covers
// only the changes reported before it began, so a change that comes during a look is looked at
// once more. Main thread.
class PreviewImageWatch {
public:
    // One more for each batch of changes that concerned a watched source.
    int serial() const { return serial_; }
    // The sources the computer was asked about after their last change: a look need not ask.
    std::set<std::string> fresh() const;
    // A look that began at `serial` answered for these sources.
    void looked(const std::set<std::string> &answered, int serial);

    // Files the preview's sources name in `folder` on that computer; false when the same paths
    // with the same sources are watched already.
    bool watch(const core::MarkdownPreview &preview, const std::string &folder);
    // Watched path (without trailing "/") to the sources that lead to it.
    const std::map<std::string, std::vector<std::string>> &watched() const { return watched_; }
    std::vector<std::string> paths() const;

    // A batch of changes; true when it concerned a watched source, which is then marked changed.
    // A rescan or a changed root concerns every source.
    bool changed(const std::vector<ProjectFileChange> &changes);
    // Whether a source changed after the look that began at `serial`.
    bool changedSince(int serial) const;

private:
    int serial_ = 0;
    std::map<std::string, int> changed_;
    std::map<std::string, int> looked_;
    std::map<std::string, std::vector<std::string>> watched_;
};

} // namespace corvane::ui
