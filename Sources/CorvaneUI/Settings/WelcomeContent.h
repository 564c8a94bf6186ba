#pragma once

#include "CorvaneUI/Settings/WelcomePresentation.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// What the welcome draws, as plain values: its header, the rows of its stage, its buttons and
// its notes. Built afresh from the presentation at every redraw; the view only lays it out.
struct WelcomeContent {
    enum class Tint { accent, teal, orange };

    // An icon beside a title, a text with inline code and links, and an optional detail line.
    struct Row {
        std::string symbol;
        Tint tint = Tint::accent;
        std::string title;
        // Inline Markdown: `code` spans and [links](address).
        std::string text;
        std::optional<std::string> detail;
        bool operator==(const Row &) const = default;
    };

    struct Button {
        enum class Action { resume, newSession, openSettings, done };
        Action action = Action::done;
        std::string title;
        bool prominent = false;
        std::optional<std::string> tooltip;
        bool operator==(const Button &) const = default;
    };

    // A small symbol and a caption under the content.
    struct Note {
        std::string symbol;
        std::string text;
        bool operator==(const Note &) const = default;
    };

    // What the presentation does not know.
    struct Inputs {
        bool isSheet = false;
        bool sidebarVisible = true;
        bool sessionsOutlive = true;
        // The display name of the session "Resume Last Session" would resume; none hides it.
        std::optional<std::string> continueName;
        // The name the phone console runs under; none while it does not run.
        std::optional<std::string> phoneName;
        // At least one remote computer is known.
        bool knowsMachines = false;
    };

    std::string title;
    std::string subtitle;
    bool showsSpinner = false;
    std::vector<Row> rows;
    std::vector<Button> buttons;
    // The agents' states in one line, in the empty stage with an agent.
    std::optional<std::string> agentsLine;
    std::vector<Note> notes;
    bool showsDone = false;
    bool operator==(const WelcomeContent &) const = default;

    static WelcomeContent make(const WelcomePresentation &presentation, const Inputs &inputs);

    // The agent's state as the agents line words it.
    static std::string agentPhrase(ProviderID provider, const WelcomePresentation::Agent &agent);

    // The sidebar's note above the list while the welcome runs.
    static constexpr const char *listNoteTitle = "Already on this computer";
    static std::string listNoteText(const WelcomePresentation &presentation, int count);
    static constexpr const char *listNoteFolds =
        "Showing the last few days and conversations you came back to; the rest is under Earlier.";
    static constexpr const char *listNoteDismiss = "Got it";
};

} // namespace corvane::ui
