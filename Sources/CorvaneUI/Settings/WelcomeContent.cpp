/*
 * Composes the wording, rows, buttons and notes of a welcome screen from a presentation and a few
 * inputs. make() asks the presentation for its stage, fills the content for that stage with rows
 * from the local helpers, then adds the notes and the Done flag whatever the stage was. Buttons
 * are added only when the welcome is not a sheet; a sheet gets the Done flag instead. Nothing is
 * kept between calls, so a changed presentation shows only after make() runs again.
 */
#include "CorvaneUI/Settings/WelcomeContent.h"

#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Presentation/LocaleFormat.h"
#include "CorvaneUI/Presentation/MachineWording.h"

namespace corvane::ui {

namespace {

using Agent = WelcomePresentation::Agent;
using Row = WelcomeContent::Row;
using Tint = WelcomeContent::Tint;
using WelcomeButton = WelcomeContent::Button;
using Kind = WelcomePresentation::Stage::Kind;

std::string name(ProviderID provider) {
    return std::string(displayName(provider));
}

// With no provider listed, names() would return an empty string and leave a hole in the sentence
// around it, so the full set is used instead.
std::set<ProviderID> listedOrAll(const WelcomePresentation &presentation) {
    std::set<ProviderID> listed = presentation.listedProviders();
    if (listed.empty())
        listed = {allProviderIDs.begin(), allProviderIDs.end()};
    return listed;
}

// Shared by foundRows() and firstStepRows(), which both add it only when inputs.sessionsOutlive is
// set.
Row outliveRow() {
    return {"infinity.circle", Tint::accent, "Sessions outlive the window",
            "What you start here keeps running when Corvane quits, and is here when it opens "
            "again.",
            std::nullopt};
}

// The result is a Markdown link, so it belongs in Row::text, which is read as inline Markdown.
std::string installLink(ProviderID provider) {
    return "[Install " + name(provider) + "](" + WelcomePresentation::installPage(provider) + ")";
}

// The general rows come first and the problem rows last: one row for all the agents not found,
// then one for each agent that does not start.
std::vector<Row> foundRows(const WelcomePresentation &presentation,
                           const WelcomeContent::Inputs &inputs) {
    const std::set<ProviderID> listed = presentation.listedProviders();
    std::vector<Row> rows;
    // The quoted command belongs to one provider, so it is named only when that provider has
    // sessions in the list; otherwise the wording stays general.
    const std::string resumeNote = listed.contains(ProviderID::claudeCode)
                                       ? "`claude --resume` in a terminal works as before."
                                       : "Resuming them in a terminal works as before.";
    // The arrow points at the list, which makes sense only when the sidebar is visible and the
    // welcome is not a sheet. In the other cases the sidebar's own icon is used.
    rows.push_back({inputs.sidebarVisible && !inputs.isSheet ? "arrow.left" : "sidebar.left",
                    Tint::accent, "Your sessions, by folder",
                    presentation.sourcesPhrase() +
                        " save every conversation on this computer, and the list shows them by "
                        "the folder each one started in. Corvane only reads them: " +
                        resumeNote,
                    std::nullopt});
    rows.push_back({"play.circle", Tint::accent, "Pick up where you left off",
                    "Click a session to read it. Resume opens it in " +
                        WelcomePresentation::names(listedOrAll(presentation), "or") +
                        ", here in the window, and it moves up to Open Sessions while it runs.",
                    std::nullopt});
    rows.push_back({"arrow.up.forward.circle.fill", Tint::teal, "Running elsewhere",
                    "Teal means it's open in a terminal right now, outside Corvane. Corvane won't "
                    "start a second copy of it.",
                    std::nullopt});
    if (inputs.sessionsOutlive)
        rows.push_back(outliveRow());
    const std::vector<ProviderID> unfound = presentation.unfoundProviders();
    if (!unfound.empty()) {
        // The number of agents decides the grammar throughout the row: one gives "wasn't", "Its"
        // and "it is", two give "weren't", "Their" and "they are".
        const bool one = unfound.size() == 1;
        // names() takes a set and joins in declared order. unfoundProviders() returns that same
        // order, so the title and the links below list the agents alike.
        const std::set<ProviderID> named(unfound.begin(), unfound.end());
        std::string links;
        // The separator goes in front of each link but the first, so two links read "[...](...) or
        // [...](...)".
        for (ProviderID provider : unfound)
            links += (links.empty() ? "" : " or ") + installLink(provider);
        rows.push_back(
            {"exclamationmark.triangle.fill", Tint::orange,
             WelcomePresentation::names(named, "and") + (one ? " wasn't" : " weren't") + " found",
             std::string(one ? "Its" : "Their") + " sessions can be read here, not resumed. " +
                 links + ", or set where " + (one ? "it is" : "they are") +
                 " in Settings \u203A Agents, then reopen Corvane.",
             std::nullopt});
    }
    // Each broken agent gets a row of its own because each has its own reason, shown as the detail
    // under the text. With no reason known, the detail is an empty string, not an absent value.
    for (const auto &broken : presentation.brokenProviders())
        rows.push_back({"exclamationmark.triangle.fill", Tint::orange,
                        name(broken.provider) + " doesn't start",
                        "It's installed, but it doesn't start, so its sessions can be read here, "
                        "not resumed:",
                        broken.reason});
    return rows;
}

// make() calls this only when hasNoAgent() is true, so each provider is either unusable or not
// found. That is why the else branch can offer an install link without checking the kind.
std::vector<Row> noAgentRows(const WelcomePresentation &presentation) {
    std::vector<Row> rows;
    for (ProviderID provider : allProviderIDs) {
        const Agent agent = presentation.agent(provider);
        if (agent.kind == Agent::Kind::unusable)
            rows.push_back({"exclamationmark.triangle.fill", Tint::orange, name(provider),
                            "It's installed, but it doesn't start:", agent.text.value_or("")});
        else
            rows.push_back({"arrow.down.circle", Tint::accent, name(provider),
                            installLink(provider) + ", then quit and reopen Corvane.",
                            std::nullopt});
    }
    rows.push_back({"gearshape", Tint::accent, "Installed somewhere else?",
                    "Set where in Settings \u203A Agents. Corvane looks where your login shell "
                    "does.",
                    std::nullopt});
    return rows;
}

std::vector<Row> firstStepRows(const WelcomePresentation &presentation,
                               const WelcomeContent::Inputs &inputs) {
    std::vector<Row> rows;
    rows.push_back({"folder.badge.plus", Tint::accent, "Start in a folder",
                    "Pick a folder and an agent. Corvane runs the real `claude` or `codex` in it, "
                    "with your own settings and account.",
                    std::nullopt});
    rows.push_back({"sidebar.left", Tint::accent, "Everything lands in the list",
                    "Sessions you start here, or in a terminal, appear on the left, by folder.",
                    std::nullopt});
    if (inputs.sessionsOutlive)
        rows.push_back(outliveRow());
    // Only an agent known to be installed gets this row; one still being checked or updated does
    // not, so the row can appear on a later rebuild.
    if (presentation.agent(ProviderID::claudeCode).kind == Agent::Kind::installed)
        rows.push_back({"person.badge.key", Tint::accent, "New to Claude Code?",
                        "It asks you to sign in and to trust the folder, in its own terminal.",
                        std::nullopt});
    return rows;
}

WelcomeButton newSessionButton(const char *title, bool prominent) {
    const std::string keys = Shortcuts::displayText("newSession");
    // A command without a shortcut yields no tooltip rather than a blank one. Wrapping the text in
    // an optional gives both arms of the conditional a common type.
    return {WelcomeButton::Action::newSession, title, prominent,
            keys.empty() ? std::nullopt : std::optional(keys)};
}

} // namespace

std::string WelcomeContent::agentPhrase(ProviderID provider, const Agent &agent) {
    switch (agent.kind) {
    case Agent::Kind::installed:
        // With the version known the phrase is the name, a space and the version; without it, the
        // bare name.
        return agent.text ? name(provider) + " " + *agent.text : name(provider);
    case Agent::Kind::unusable:
        // The reason is left out to keep the line short; the rows for unusable agents carry it.
        return name(provider) + " doesn't start";
    case Agent::Kind::checking:
        return "Checking " + name(provider) + "\u2026";
    case Agent::Kind::updating:
        return "Updating " + name(provider) + "\u2026";
    case Agent::Kind::notFound:
        return name(provider) + " not found";
    }
    // Each of the five kinds returns above, so this is reached only by a value outside the enum.
    return name(provider);
}

WelcomeContent WelcomeContent::make(const WelcomePresentation &presentation, const Inputs &inputs) {
    WelcomeContent content;
    const WelcomePresentation::Stage stage = presentation.stage();
    const bool pane = !inputs.isSheet;
    switch (stage.kind) {
    case Kind::found:
        content.title = "Your sessions are already here";
        content.showsSpinner = !stage.isComplete;
        // countPhrase() has a value in this stage, since it tests for the same one. While the
        // index still runs, the line reads like "12 sessions in 3 folders so far…".
        content.subtitle =
            presentation.countPhrase().value_or("") + (stage.isComplete ? "" : " so far\u2026");
        content.rows = foundRows(presentation, inputs);
        // Resume is the prominent button of this stage. New Session stays plain even when there is
        // no session to resume.
        if (pane && inputs.continueName)
            content.buttons.push_back(
                {WelcomeButton::Action::resume, "Resume Last Session", true,
                 "The session you used last: \u201C" + *inputs.continueName + "\u201D"});
        // hasNoAgent() is false while an agent is still being checked, so the button is there
        // before the checks finish and goes away on a rebuild if they all fail.
        if (pane && !presentation.hasNoAgent())
            content.buttons.push_back(newSessionButton("New Session\u2026", false));
        break;
    // Nothing is known yet, so this stage has no rows or buttons, only the spinner and its text.
    case Kind::reading:
        content.title = "Welcome to Corvane";
        content.showsSpinner = true;
        content.subtitle = "Looking for Claude Code and Codex sessions on this computer\u2026";
        break;
    case Kind::empty:
        content.title = "Welcome to Corvane";
        // While agents are still being checked this is false, so the first-step content shows
        // first and the agents line says what is being checked. The install rows replace it once
        // each agent has turned out unusable or not found.
        if (presentation.hasNoAgent()) {
            content.subtitle =
                "Corvane runs Claude Code or Codex, and found neither on this computer.";
            content.rows = noAgentRows(presentation);
            if (pane)
                content.buttons.push_back({WelcomeButton::Action::openSettings,
                                           "Open Settings\u2026", false, std::nullopt});
        } else {
            content.subtitle = "A home for your Claude Code and Codex sessions.";
            content.rows = firstStepRows(presentation, inputs);
            if (pane)
                content.buttons.push_back(newSessionButton("Start Your First Session\u2026", true));
            std::string line;
            // Phrases are joined by a middle dot, placed before each one but the first, in the
            // declared order of the providers.
            for (ProviderID provider : allProviderIDs)
                line += (line.empty() ? "" : " \u00B7 ") +
                        agentPhrase(provider, presentation.agent(provider));
            content.agentsLine = line;
        }
        break;
    }
    // From here on the code runs for each stage, so these notes can appear even while sessions are
    // still being read.
    if (inputs.phoneName)
        content.notes.push_back(
            {"laptopcomputer.and.iphone",
             "Corvane is in your Claude app as " + *inputs.phoneName +
                 ". Write \u201Clist\u201D to it, on your phone or your computer, to see and "
                 "resume your sessions. Settings \u203A Claude App turns it off."});
    if (inputs.isSheet && inputs.knowsMachines)
        content.notes.push_back({"server.rack", MachineWording::welcomeSentence()});
    content.showsDone = inputs.isSheet;
    return content;
}

// Only a count of exactly 1 takes the singular: "1 … session", but "0 … sessions".
std::string WelcomeContent::listNoteText(const WelcomePresentation &presentation, int count) {
    return LocaleFormat::integer(count) + " " +
           WelcomePresentation::names(listedOrAll(presentation), "and") + " session" +
           (count == 1 ? "" : "s") +
           ", read where they're saved. Nothing was copied, changed or started.";
}

} // namespace corvane::ui
