#include "CorvaneUI/Usage/FormatWatch.h"

namespace corvane::ui {

FormatWatch::FormatWatch(QObject *parent) : ObservableObject(parent) {}

void FormatWatch::installedVersions(
    const std::unordered_map<ProviderInstance, std::string> &versions, Date at) {
    for (const auto &[instance, version] : versions) {
        auto found = installed_.find(instance);
        if (found != installed_.end() && found->second == version)
            continue;
        installed_.insert_or_assign(instance, version);
        updatedAt_.insert_or_assign(instance, at);
    }
}

void FormatWatch::observe(const core::LiveSurvey &, const std::vector<Execution> &, Date) {}

} // namespace corvane::ui
