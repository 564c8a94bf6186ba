#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// The question asked at quit about sessions and terminals still running: built from plain
// descriptions, it reads nothing else and does nothing.
struct QuitPrompt {
    enum class Choice { quit, stopAllAndQuit, cancel };

    struct Button {
        std::string title;
        Choice choice = Choice::cancel;
        bool operator==(const Button &) const = default;
    };

    // One running session as the question words it.
    struct Session {
        std::string name;
        // Its agent offers it elsewhere too, so stopping it stops it there.
        bool isReachableElsewhere = false;
        bool outlivesTheApp = false;
        // The computer it runs on; none for this computer.
        std::optional<std::string> machine;
        // It outlives the application but cannot be stopped now.
        bool isUnreachable = false;
        bool operator==(const Session &) const = default;
    };

    std::string title;
    std::string body;
    // In the order shown.
    std::vector<Button> buttons;
    bool quitEndsNothing = false;

    // Whether the button ends what runs (a session, a terminal's program), which cannot be
    // undone: never the one Return presses, since the question may come up while a key is
    // typed for something else (a quit the system asks for).
    bool ends(const Button &button) const {
        return button.choice == Choice::stopAllAndQuit ||
               (button.choice == Choice::quit && !quitEndsNothing);
    }

    // None when there is nothing to ask about. `hostingNotice` is a sentence without its stop.
    static std::optional<QuitPrompt> make(const std::vector<Session> &sessions,
                                          const std::optional<std::string> &hostingNotice,
                                          int terminals,
                                          const std::vector<std::string> &endingPrograms);
    // `quit` when quitting for an update ends nothing; none when the person must be asked.
    std::optional<Choice> answer(bool forUpdate) const;

    // "Something is running", "“vim” is running", "“a”, “b” and “c” are running".
    static std::string running(const std::vector<std::string> &programs);

    bool operator==(const QuitPrompt &) const = default;

private:
    struct Part {
        std::string title;
        std::string body;
        std::vector<Button> buttons;
    };
    static std::optional<Part> sessionsPrompt(const std::vector<Session> &sessions,
                                              const std::optional<std::string> &hostingNotice);
    static std::string names(const std::vector<Session> &sessions, bool markingEnding);
    static std::string consequence(const std::vector<Session> &sessions);
    static std::optional<std::string> unreachableNote(const std::vector<Session> &sessions);
};

} // namespace corvane::ui
