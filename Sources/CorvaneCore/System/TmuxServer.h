#pragma once

#include "CorvaneCore/CoreConfiguration.h"
#include "model/CommandRunning.h"
#include "model/Date.h"
#include "model/ExecutionID.h"
#include "model/ExitStatus.h"
#include "model/FileSystemReading.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// A key the application presses in a held session's pane.
enum class TerminalKey { down, up, enter, space, escape };

// The application's own tmux server: the program, its socket, its configuration file and the
// runner through which every command reaches it (locally, or over a connection to a machine).
// A plain value: copies are free and no operation changes it. This is the one place that
// builds tmux command lines for the server.
//
// Every word that carries text from outside (folders, variable names and values, program
// words, typed or pasted text, session names and pane identities) passes through
// `commandWord`, so that no such text can end a tmux command and begin another.
class TmuxServer {
public:
    // Why creating a session failed.
    class Failure : public std::exception {
    public:
        enum class Kind { refused, unknown };

        // tmux answered and would not do it; tmux's own error text.
        static Failure refused(std::string text) { return Failure(Kind::refused, std::move(text)); }
        // tmux could not be reached or did not answer; the reason.
        static Failure unknown(std::string text) { return Failure(Kind::unknown, std::move(text)); }

        Kind kind() const { return kind_; }
        const std::string &text() const { return text_; }
        // A refusal's text unchanged; "tmux could not be reached: " and the reason otherwise.
        const std::string &description() const { return description_; }
        const char *what() const noexcept override { return description_.c_str(); }

        bool operator==(const Failure &other) const {
            return kind_ == other.kind_ && text_ == other.text_;
        }

    private:
        Failure(Kind kind, std::string text);
        Kind kind_;
        std::string text_;
        std::string description_;
    };

    // How far a command that failed got.
    struct Reach {
        enum class Kind { unknown, reached, noServer };
        Kind kind = Kind::reached;
        // The error text of `unknown`; empty otherwise.
        std::string text;

        static Reach unknown(std::string text) { return {Kind::unknown, std::move(text)}; }
        static Reach reached() { return {Kind::reached, {}}; }
        static Reach noServer() { return {Kind::noServer, {}}; }
        bool operator==(const Reach &) const = default;
    };

    // One line of a pane listing.
    struct Pane {
        std::string session;
        std::int32_t pid = 0;
        bool isDead = false;
        std::optional<std::int32_t> deadStatus;
        std::optional<std::int32_t> deadSignal;
        std::optional<Date> createdAt;
        // The size of the pane's window, which its viewers keep: absent when tmux gave none.
        std::optional<std::int32_t> columns;
        std::optional<std::int32_t> rows;

        // How the pane's program ended; absent while it runs.
        std::optional<ExitStatus> exit() const;
        bool operator==(const Pane &) const = default;
    };

    // Every pane of the server in tmux's order, or why the server could not be listed.
    struct Listing {
        std::optional<std::vector<Pane>> panes;
        std::string reason;

        static Listing complete(std::vector<Pane> panes) { return {std::move(panes), {}}; }
        static Listing unknown(std::string reason) { return {std::nullopt, std::move(reason)}; }
        bool isComplete() const { return panes.has_value(); }
        bool operator==(const Listing &) const = default;
    };

    struct Presence {
        enum class Kind { present, absent, unknown };
        Kind kind = Kind::absent;
        std::string reason;

        static Presence present() { return {Kind::present, {}}; }
        static Presence absent() { return {Kind::absent, {}}; }
        static Presence unknown(std::string reason) { return {Kind::unknown, std::move(reason)}; }
        bool operator==(const Presence &) const = default;
    };

    // A pane found by session, as tmux names it ("%" and a number).
    struct PaneID {
        std::string identity;
        bool isDead = false;
        bool operator==(const PaneID &) const = default;
    };

    struct Availability;
    struct Trial;

    static constexpr std::string_view sessionPrefix = "cv-";
    static constexpr std::string_view checkSessionPrefix = "cvcheck-";
    static constexpr std::string_view pasteBufferPrefix = "cv-paste-";
    // A Unix-domain socket address holds 108 bytes with its terminating zero.
    static constexpr std::size_t socketPathLimit = 107;
    static constexpr std::size_t pastePieceLimit = 8192;

    TmuxServer(std::filesystem::path executable, std::filesystem::path socket,
               std::filesystem::path configuration, std::shared_ptr<CommandRunning> runner);

    const std::filesystem::path &executable() const { return executable_; }
    const std::filesystem::path &socket() const { return socket_; }
    const std::filesystem::path &configuration() const { return configuration_; }

    // --- Server control ---

    // Lets a program's own clipboard write (a bare OSC 52) through to the views, or drops it as
    // the configuration's `set-clipboard external` does. Applied to the running server now and
    // to one that a later session starts; copies of this value share the choice.
    void setProgramsMayCopy(bool mayCopy) const;
    bool programsMayCopy() const { return programsMayCopy_->load(); }

    static const std::string &configurationText();
    static std::string configurationText(const std::optional<std::string> &defaultTerminal);

    // Picks a tmux (the bundled one when present, then the first on the environment's PATH),
    // writes the configuration and proves with a check session that the server works. Never
    // throws: every failure is an unavailable answer with its reason.
    //
    // `earlier`: a trial made before the environment was known (the login shell is slow to
    // answer). It stands for the first candidate when it tried that very program; otherwise it
    // is ignored and the first candidate is tried here, as when there is none.
    static Availability prepare(const std::map<std::string, std::string> &environment,
                                const CoreConfiguration &configuration,
                                FileSystemReading &fileSystem,
                                std::shared_ptr<CommandRunning> runner,
                                const Trial *earlier = nullptr);

    // The programs `prepare` tries, in its order: the bundled tmux when it is there, then the
    // first tmux on the environment's PATH (once, when both are the same file).
    static std::vector<std::filesystem::path>
    candidates(const std::map<std::string, std::string> &environment,
               const CoreConfiguration &configuration, FileSystemReading &fileSystem);

    // Tries one program as `prepare` does: writes the configuration and runs a check session.
    static Trial trial(const std::filesystem::path &executable,
                       const CoreConfiguration &configuration,
                       std::shared_ptr<CommandRunning> runner);

    // One tmux command with the operation's own words. Throws only what the runner throws; a
    // non-zero exit status is the caller's to read.
    CommandResult run(const std::vector<std::string> &words) const;

    // Writes the configuration file atomically and lets a running server reread it. Throws
    // SystemError when the folder or the file cannot be written.
    void writeConfiguration() const;

    // Nothing when the server can start sessions and keeps their variables; else the reason.
    std::optional<std::string> verify() const;

    bool socketPathFits() const;

    // For a result whose exit status is not 0.
    static Reach reach(const CommandResult &failure);

    // Every "#" doubled, so that tmux reads the text literally where it expands formats.
    static std::string formatLiteral(std::string_view text);
    // A word of caller text: a final ";" would end the tmux command, so it is written "\;",
    // which tmux reads back as ";". Nothing else changes.
    static std::string commandWord(std::string_view text);

    // --- Held sessions ---

    static std::string sessionName(const ExecutionID &execution);
    static std::optional<ExecutionID> execution(std::string_view sessionName);

    // Starts the server when none runs on the socket. Throws Failure.
    void createSession(const std::string &name, const std::filesystem::path &folder,
                       const std::vector<std::string> &program,
                       const std::map<std::string, std::string> &metadata, int columns,
                       int rows) const;
    Presence presence(const std::string &name) const;
    bool killSession(const std::string &name) const;
    // Has the server collect the processes of its panes that have ended: tmux can miss the
    // signal that tells it one ended, and then shows that pane dead without ever telling how it
    // ended. False when the server could not be told.
    bool collectEndedProcesses() const;
    bool setMetadata(const std::string &variable, const std::string &value,
                     const std::string &session) const;
    // Absent when the variables cannot be read; a session without any gives an empty map.
    std::optional<std::map<std::string, std::string>> metadata(const std::string &name) const;
    std::optional<Pane> pane(const std::string &session,
                             std::optional<std::int32_t> pid = std::nullopt) const;
    Listing panes() const;
    static std::optional<Pane> paneFromLine(std::string_view line);
    // A session's variables from the lines of show-environment; removed ones are left out.
    static std::map<std::string, std::string> variables(const std::vector<std::string_view> &lines);
    // A signal number, or a name with or without "sig" in any case, to the host's number.
    static std::optional<std::int32_t> signal(std::string_view text);
    // The argv of a viewer attached to the session; carries no configuration, so attaching
    // never starts a server.
    std::vector<std::string> attachArguments(const std::string &session) const;

    // --- Input and screen ---

    std::optional<PaneID> paneID(const std::string &session,
                                 std::optional<std::int32_t> pid = std::nullopt) const;
    std::optional<std::string> capture(const std::string &pane) const;
    bool sendKeys(const std::vector<TerminalKey> &keys, const std::string &pane) const;
    bool sendLiterally(const std::string &text, const std::string &pane) const;
    bool paste(const std::string &text, const std::string &pane) const;
    // Pieces of at most `pastePieceLimit` bytes, cut between user-perceived characters; a
    // single character longer than the limit is a piece of its own.
    static std::vector<std::string> pieces(std::string_view text);
    // Positive: back into the history (entering copy mode); negative: forward.
    void scrollHistory(const std::string &session, int lines) const;
    void leaveHistory(const std::string &session) const;
    std::optional<bool> programTracksMouse(const std::string &session) const;

private:
    std::filesystem::path executable_;
    std::filesystem::path socket_;
    std::filesystem::path configuration_;
    std::shared_ptr<CommandRunning> runner_;
    std::shared_ptr<std::atomic<bool>> programsMayCopy_ =
        std::make_shared<std::atomic<bool>>(false);

    // "=" and the name: tmux matches exactly, never by prefix.
    static std::string sessionTarget(const std::string &name);
    // The session's current pane: "=", the name and ":".
    static std::string currentPaneTarget(const std::string &name);
    // An optional sign, then digits only, within 32 bits.
    static std::optional<std::int32_t> parseInt32(std::string_view text);
    // The server's own process, as it names it; absent when it does not answer.
    std::optional<std::int32_t> serverPID() const;
    // Runs the words; absent when the runner throws.
    std::optional<CommandResult> attempt(const std::vector<std::string> &words) const;
    // Runs words that create a session; a runner that throws is a Failure of kind unknown.
    CommandResult runCreating(const std::vector<std::string> &words) const;
    static std::vector<std::string>
    newSessionWords(const std::string &name, const std::filesystem::path &folder,
                    const std::vector<std::string> &program,
                    const std::map<std::string, std::string> &metadata, int columns, int rows);
    // Why creating a session failed, for a result whose exit status is not 0.
    static Failure creationFailure(const CommandResult &result);
    // Lists the session's panes in the format `paneFromLine` reads.
    static std::vector<std::string> sessionPanesWords(const std::string &session);
    // What the check's one client printed: whether it created the session, and what it read.
    struct CheckReport {
        bool created = false;
        std::optional<std::map<std::string, std::string>> variables;
        std::optional<Pane> pane;
    };
    static std::vector<std::string> checkWords(const std::string &name, const std::string &token);
    static CheckReport checkReport(const std::string &output, const std::string &name);
};

struct TmuxServer::Availability {
    // Present when available.
    std::optional<TmuxServer> server;
    // Why not, when unavailable.
    std::string reason;

    static Availability available(TmuxServer server) { return {std::move(server), {}}; }
    static Availability unavailable(std::string reason) {
        return {std::nullopt, std::move(reason)};
    }
    bool isAvailable() const { return server.has_value(); }
};

// What trying one tmux program told.
struct TmuxServer::Trial {
    std::filesystem::path executable;
    // Present when the search ends here: the server, or a reason no other program can mend
    // (the socket path, the configuration file).
    std::optional<Availability> answer;
    // Why this program failed its check, when the search goes on to the next one.
    std::string reason;
};

std::string_view tmuxKeyName(TerminalKey key);

} // namespace corvane::core
