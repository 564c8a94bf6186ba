/*
 * Answers the questions a welcome view asks about three pieces of state: the rows on this
 * computer, whether indexing has settled, and the known state of each agent. Each answer is
 * computed anew from those fields, so it follows any change to them at the next call. Lists and
 * joined names run through allProviderIDs, which keeps their order the same everywhere.
 */
#include "CorvaneUI/Settings/WelcomePresentation.h"

#include "CorvaneUI/Presentation/LocaleFormat.h"

namespace corvane::ui {

namespace {

std::string counted(int count, const char *one, const char *many) {
    return LocaleFormat::integer(count) + " " + (count == 1 ? one : many);
}

} // namespace

// The shared pointer here must not be null; it starts out as WelcomeRows::none(), which is empty
// but valid.
WelcomePresentation::Stage WelcomePresentation::stage() const {
    // Rows decide first: with some present the stage is found even before indexing settles, and
    // isComplete tells the two apart. Only without rows does hasSettled choose between empty and
    // reading.
    if (here->rows().empty())
        return {hasSettled ? Stage::Kind::empty : Stage::Kind::reading};
    int projects = 0;
    // Worktree groups are left out of the folder count, but their sessions still count. Three
    // groups, one of them a worktree, give 2 folders and the sessions of all three.
    for (const ProjectGroup &group : here->groups())
        if (!group.worktreeOf)
            ++projects;
    return {Stage::Kind::found, static_cast<int>(here->rows().size()), projects, hasSettled};
}

WelcomePresentation::Agent WelcomePresentation::agent(ProviderID provider) const {
    const auto found = agents.find(provider);
    return found == agents.end() ? Agent::checking() : found->second;
}

std::set<ProviderID> WelcomePresentation::listedProviders() const {
    return here->providers();
}

std::optional<std::string> WelcomePresentation::countPhrase() const {
    const Stage shown = stage();
    if (shown.kind != Stage::Kind::found)
        return std::nullopt;
    return counted(shown.sessions, "session", "sessions") + " in " +
           counted(shown.projects, "folder", "folders");
}

// True only when each provider has a known, failed state. A missing entry counts as still being
// checked, so it gives false, as do checking and updating.
bool WelcomePresentation::hasNoAgent() const {
    if (agents.empty())
        return false;
    for (ProviderID provider : allProviderIDs) {
        const auto found = agents.find(provider);
        if (found == agents.end())
            return false;
        const Agent::Kind kind = found->second.kind;
        if (kind != Agent::Kind::unusable && kind != Agent::Kind::notFound)
            return false;
    }
    return true;
}

std::string WelcomePresentation::names(const std::set<ProviderID> &providers,
                                       const std::string &word) {
    std::string joined;
    // Walking the declared order, not the set, fixes the order of the names. An empty set gives an
    // empty string, which callers have to avoid inside a sentence.
    for (ProviderID provider : allProviderIDs) {
        if (!providers.contains(provider))
            continue;
        if (!joined.empty())
            joined += " " + word + " ";
        joined += displayName(provider);
    }
    return joined;
}

std::string WelcomePresentation::sourcesPhrase() const {
    std::set<ProviderID> listed = listedProviders();
    if (listed.empty())
        listed = {allProviderIDs.begin(), allProviderIDs.end()};
    return names(listed, "and");
}

// An agent that fails to start but has no sessions listed is left out, since there is nothing of
// its to read here.
std::vector<WelcomePresentation::BrokenAgent> WelcomePresentation::brokenProviders() const {
    const std::set<ProviderID> listed = listedProviders();
    std::vector<BrokenAgent> broken;
    for (ProviderID provider : allProviderIDs) {
        const Agent state = agent(provider);
        if (listed.contains(provider) && state.kind == Agent::Kind::unusable)
            broken.push_back({provider, state.text.value_or("")});
    }
    return broken;
}

std::vector<ProviderID> WelcomePresentation::unfoundProviders() const {
    const std::set<ProviderID> listed = listedProviders();
    std::vector<ProviderID> unfound;
    for (ProviderID provider : allProviderIDs)
        if (listed.contains(provider) && agent(provider).kind == Agent::Kind::notFound)
            unfound.push_back(provider);
    return unfound;
}

std::string WelcomePresentation::installPage(ProviderID provider) {
    return provider == ProviderID::codex ? codexInstallPage : claudeCodeInstallPage;
}

} // namespace corvane::ui
