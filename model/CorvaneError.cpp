/*
 * Builds errors from named factory functions and words them for the user. Each factory fills one
 * case of a variant; the constructor stores it and composes the user message at once through
 * userMessageOf(). The recovery suggestion and the underlying description are worked out on
 * request by visiting the same variant, and either may be absent. A new case does not compile
 * until userMessageOf() handles it, but the other two visitors silently give it no text, so they
 * need checking by hand.
 */
#include "model/CorvaneError.h"

#include "model/Hashing.h"

#include <fmt/format.h>

namespace corvane {

namespace {

// Inherits the call operators of the lambdas it is given, so std::visit picks one by overload
// resolution. A lambda that names the case type wins over a generic one taking const auto &, which
// is how the catch-all handlers below work.
template <class... Fs> struct Overloaded : Fs... { using Fs::operator()...; };
// Lets Overloaded{...} deduce its base classes from the lambdas, whose types have no names to
// write out.
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

// Returns an owning string so that the result can start a chain of + with literals.
std::string agent(ProviderID provider) {
    return std::string(displayName(provider));
}

// The name a file or folder is shown by: its last component, also when a folder's path ends
// in a slash; the root shows as "/".
std::string lastComponentOfUrl(const std::filesystem::path &url) {
    std::string text = url.string();
    // Trailing slashes are dropped first, because the last component of "/a/b/" would otherwise be
    // empty: the last other character is at 3, the text becomes "/a/b", and "b" is returned.
    std::size_t end = text.find_last_not_of('/');
    // No character other than a slash was found: "/" and "//" both show as "/", while an empty
    // path stays empty.
    if (end == std::string::npos)
        return text.empty() ? text : "/";
    text.erase(end + 1);
    std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// Shows only the last component, so "/home/me/notes.txt" appears as “notes.txt”; inQuotes() below
// keeps the text whole, for advice that has to tell the user the full path.
std::string quoted(const std::filesystem::path &url) {
    return "\u201C" + lastComponentOfUrl(url) + "\u201D";
}

// Shared by the suggestions for an agent that was not found and for one that could not be run.
const char *const providerSettingsAdvice =
    "Set the path to the executable in Settings if it is installed somewhere unusual.";
// Shared by the suggestions for a file and for a folder that could not be created.
const char *const newNameAdvice =
    "Choose another name, or check that the folder can be written to.";

std::string inQuotes(const std::string &text) {
    return "\u201C" + text + "\u201D";
}

// The way out of an index file that cannot be used: a new one, made from the agents' own files.
// The log beside the file goes with it, or the new file would take in what it holds.
std::string startAfresh(const std::filesystem::path &file) {
    // Starts in lower case and ends with a full stop, because callers place it after "To start
    // afresh, " or "If it keeps happening, " and add nothing behind it. Matching by the beginning
    // of the name also takes in companion files whose names add a suffix to the index file's own.
    return "quit Corvane and move every file whose name begins with " +
           inQuotes(file.filename().string()) + " out of " + inQuotes(file.parent_path().string()) +
           ". Corvane then builds a new index from the agents' own files: every conversation "
           "comes back, but the names, pins, tags and archive marks given to sessions, the "
           "projects, themes, remote computers and window layouts stay behind in the files "
           "moved.";
}

std::string indexAdvice(const CorvaneError::DatabaseUnavailable &e) {
    using Fault = CorvaneError::DatabaseUnavailable::Fault;
    // Errors made by databaseUnavailable() carry no file. This return must come before the
    // dereference below, and without a path there is nothing the user could be told to move.
    if (!e.file)
        return "Quit and reopen Corvane.";
    const std::string file = inQuotes(e.file->string());
    // The switch has no default; the unknown fault leaves it by break and gets the general advice
    // at the end.
    switch (e.fault) {
    case Fault::notADatabase:
        return file +
               " is not a database: it is damaged, or another file took its place. To "
               "start afresh, " +
               startAfresh(*e.file);
    case Fault::damaged:
        return file + " is damaged. To start afresh, " + startAfresh(*e.file);
    // A full disk and missing permissions are obstacles around the index, so these two texts let
    // the user keep it instead of leading to startAfresh().
    case Fault::noSpace:
        return "The disk that holds " + file +
               " is full. Free some space on it, then open Corvane again.";
    case Fault::notPermitted:
        return "Corvane may not read and write " + file +
               " or its folder. Make both yours and writable again (for example with chmod "
               "u+rw), then open Corvane again.";
    case Fault::unknown:
        break;
    }
    // With the cause unknown, reopening is suggested first and a new index only if the trouble
    // returns, since starting afresh costs the user names, pins, tags and more.
    return "Quit and reopen Corvane. If it keeps happening, " + startAfresh(*e.file);
}

std::string userMessageOf(const CorvaneError::Case &value) {
    using E = CorvaneError;
    // There is deliberately no catch-all handler among these lambdas: a case without a message is
    // a compile error. std::visit also needs one common return type, so a handler that would
    // return a bare literal wraps it in std::string.
    return std::visit(
        Overloaded{
            [](const E::ProviderNotInstalled &e) {
                return agent(e.provider) +
                       " was not found. If it is installed, set where in Settings \u203A Agents.";
            },
            [](const E::ProviderUnusable &e) { return agent(e.provider) + " could not be run."; },
            [](const E::ProviderDataUnreadable &e) {
                return agent(e.provider) + " session data could not be read.";
            },
            [](const E::TranscriptDeleted &) {
                return std::string("This session's transcript no longer exists on disk.");
            },
            [](const E::ProjectFolderMissing &) {
                return std::string("The project folder has moved.");
            },
            [](const E::GitUnavailable &) {
                return std::string("The Git repository is unavailable.");
            },
            [](const E::ResumeUnsupported &e) {
                // The version itself is not mentioned here; underlyingDescription() gives it when
                // it is known.
                return "This session cannot be resumed by the installed version of " +
                       agent(e.provider) + ".";
            },
            [](const E::LaunchFailed &e) { return agent(e.provider) + " could not be started."; },
            [](const E::DatabaseUnavailable &) {
                return std::string("Corvane's index could not be opened.");
            },
            [](const E::EditNotSaved &e) {
                // Tests whether the clause is present, not what it says: an empty one still means
                // that part of the change was saved.
                return std::string(e.partlySaved ? "That change was saved only in part."
                                                 : "That change could not be saved.");
            },
            [](const E::ExternalSessionSurvived &e) {
                // The machine is set when the session runs on another computer. Both returns must
                // have the type std::string, or the lambda's return type could not be deduced.
                if (e.machine) {
                    return "The other session on " + *e.machine +
                           " did not stop, so nothing was resumed here.";
                }
                return std::string("The other session did not stop, so nothing was resumed here.");
            },
            [](const E::RestartDidNotStop &e) {
                return agent(e.provider) + " did not stop, so it was not restarted.";
            },
            [](const E::RestartAmbiguous &) {
                return std::string("Corvane can't tell which conversation to restart.");
            },
            [](const E::ProviderUpdating &e) { return agent(e.provider) + " is being updated."; },
            [](const E::UpdateRefused &e) {
                return "Corvane can't update this installation of " + agent(e.provider) + ".";
            },
            [](const E::UpdateFailed &e) { return agent(e.provider) + " could not be updated."; },
            [](const E::FileNotOpened &e) { return quoted(e.url) + " could not be opened."; },
            [](const E::FileNotSaved &e) { return quoted(e.url) + " could not be saved."; },
            [](const E::FileNotCreated &e) { return quoted(e.url) + " could not be created."; },
            [](const E::FolderNotCreated &e) { return quoted(e.url) + " could not be created."; },
            [](const E::FileNotRenamed &e) { return quoted(e.url) + " could not be renamed."; },
            [](const E::FileNotMoved &e) { return quoted(e.url) + " could not be moved."; },
            [](const E::FileNotCopied &e) { return quoted(e.url) + " could not be copied."; },
            [](const E::FileNotRemoved &e) {
                // One case covers both ways of removing a file; the flag chooses the wording.
                return quoted(e.url) + (e.trashing ? " could not be moved to the Trash."
                                                   : " could not be deleted.");
            },
            [](const E::ShellNotStarted &) {
                return std::string("The terminal could not be started.");
            },
            [](const E::NameTaken &e) {
                return "There is already a project called \u201C" + e.name + "\u201D.";
            },
            [](const E::InvalidName &) { return std::string("A project needs a name."); },
            [](const E::FileNotMentioned &e) { return quoted(e.url) + " can't be mentioned."; },
            [](const E::FileNotRevealed &e) {
                return quoted(e.url) + " could not be shown in the file manager.";
            },
        },
        value);
}

// The general form, for payloads that hashCombine() takes directly. The two overloads below are
// not templates, so they win for a path and for an optional path.
template <typename T> void hashPayload(std::size_t &seed, const T &value) {
    hashCombine(seed, value);
}

// Paths go through the library's own hash_value(), which agrees with path equality: paths that
// compare equal hash alike.
void hashPayload(std::size_t &seed, const std::filesystem::path &value) {
    hashCombine(seed, std::filesystem::hash_value(value));
}

void hashPayload(std::size_t &seed, const std::optional<std::filesystem::path> &value) {
    // Presence is mixed in before the value, so that an absent path still contributes something to
    // the seed.
    hashCombine(seed, value.has_value() ? 1 : 0);
    // Calls the path overload, which therefore has to be declared above this function; otherwise
    // the call would fall to the template.
    if (value)
        hashPayload(seed, *value);
}

} // namespace

// Members are initialised in the order the class declares them, so value_ has to be declared
// before userMessage_. The message is made from value_ and not from the parameter, which has been
// moved from by then.
CorvaneError::CorvaneError(Case value)
    : value_(std::move(value)), userMessage_(userMessageOf(value_)) {}

CorvaneError CorvaneError::providerNotInstalled(ProviderID provider) {
    return CorvaneError(ProviderNotInstalled{provider});
}
CorvaneError CorvaneError::providerUnusable(ProviderID provider, std::string reason) {
    return CorvaneError(ProviderUnusable{provider, std::move(reason)});
}
// The path may be absent, for a failure not tied to one file; underlyingDescription() then puts a
// dash in its place.
CorvaneError CorvaneError::providerDataUnreadable(ProviderID provider,
                                                  std::optional<std::filesystem::path> path,
                                                  std::string underlying) {
    return CorvaneError(ProviderDataUnreadable{provider, std::move(path), std::move(underlying)});
}
// The key appears in none of the texts but is part of the hash.
CorvaneError CorvaneError::transcriptDeleted(SessionKey key) {
    return CorvaneError(TranscriptDeleted{std::move(key)});
}
CorvaneError CorvaneError::projectFolderMissing(std::filesystem::path url) {
    return CorvaneError(ProjectFolderMissing{std::move(url)});
}
CorvaneError CorvaneError::gitUnavailable(std::filesystem::path url, std::string underlying) {
    return CorvaneError(GitUnavailable{std::move(url), std::move(underlying)});
}
CorvaneError CorvaneError::resumeUnsupported(ProviderID provider,
                                             std::optional<std::string> version) {
    return CorvaneError(ResumeUnsupported{provider, std::move(version)});
}
// Leaves the advice at its default, and recoverySuggestion() returns that member as it is.
CorvaneError CorvaneError::launchFailed(ProviderID provider, std::string underlying) {
    return CorvaneError(LaunchFailed{provider, std::move(underlying)});
}
// Produces the same case as launchFailed() and so the same user message; the difference is the
// advice, which recoverySuggestion() passes on unchanged.
CorvaneError CorvaneError::launchRefused(ProviderID provider, std::string underlying,
                                         std::string advice) {
    return CorvaneError(LaunchFailed{provider, std::move(underlying), std::move(advice)});
}
// Without a file and with an unknown fault, the suggestion comes down to quitting and reopening.
CorvaneError CorvaneError::databaseUnavailable(std::string underlying) {
    return CorvaneError(DatabaseUnavailable{std::move(underlying), std::nullopt,
                                            DatabaseUnavailable::Fault::unknown});
}
// The case declares its fields in another order than these parameters: the underlying text first,
// then the file, then the fault.
CorvaneError CorvaneError::indexFileUnusable(std::filesystem::path file,
                                             DatabaseUnavailable::Fault fault,
                                             std::string underlying) {
    return CorvaneError(DatabaseUnavailable{std::move(underlying), std::move(file), fault});
}
// The absent clause marks that nothing was saved, which both the message and the suggestion rely
// on.
CorvaneError CorvaneError::editNotSaved(std::string underlying) {
    return CorvaneError(EditNotSaved{std::move(underlying), std::nullopt});
}

// The clause names what was saved and becomes the start of a sentence in recoverySuggestion(), so
// it should come without a final full stop; its first letter may be lower case.
CorvaneError CorvaneError::editPartlySaved(std::string underlying, std::string saved) {
    return CorvaneError(EditNotSaved{std::move(underlying), std::move(saved)});
}
// Without a machine, the texts name just the process and read as if it runs on this computer.
CorvaneError CorvaneError::externalSessionSurvived(std::int32_t pid,
                                                   std::optional<std::string> machine) {
    return CorvaneError(ExternalSessionSurvived{pid, std::move(machine)});
}
CorvaneError CorvaneError::restartDidNotStop(ProviderID provider) {
    return CorvaneError(RestartDidNotStop{provider});
}
// The provider is not named in the user message, only in the recovery suggestion.
CorvaneError CorvaneError::restartAmbiguous(ProviderID provider) {
    return CorvaneError(RestartAmbiguous{provider});
}
CorvaneError CorvaneError::providerUpdating(ProviderID provider) {
    return CorvaneError(ProviderUpdating{provider});
}
// The reason is shown to the user as the recovery suggestion and is also the underlying
// description, so it should read as a full sentence.
CorvaneError CorvaneError::updateRefused(ProviderID provider, std::string reason) {
    return CorvaneError(UpdateRefused{provider, std::move(reason)});
}
CorvaneError CorvaneError::updateFailed(ProviderID provider, std::string underlying) {
    return CorvaneError(UpdateFailed{provider, std::move(underlying)});
}
CorvaneError CorvaneError::fileNotOpened(std::filesystem::path url, std::string underlying) {
    return CorvaneError(FileNotOpened{std::move(url), std::move(underlying)});
}
CorvaneError CorvaneError::fileNotSaved(std::filesystem::path url, std::string underlying) {
    return CorvaneError(FileNotSaved{std::move(url), std::move(underlying)});
}
CorvaneError CorvaneError::fileNotCreated(std::filesystem::path url, std::string underlying) {
    return CorvaneError(FileNotCreated{std::move(url), std::move(underlying)});
}
CorvaneError CorvaneError::folderNotCreated(std::filesystem::path url, std::string underlying) {
    return CorvaneError(FolderNotCreated{std::move(url), std::move(underlying)});
}
CorvaneError CorvaneError::fileNotRenamed(std::filesystem::path url, std::string underlying) {
    return CorvaneError(FileNotRenamed{std::move(url), std::move(underlying)});
}
CorvaneError CorvaneError::fileNotMoved(std::filesystem::path url, std::string underlying) {
    return CorvaneError(FileNotMoved{std::move(url), std::move(underlying)});
}
CorvaneError CorvaneError::fileNotCopied(std::filesystem::path url, std::string underlying) {
    return CorvaneError(FileNotCopied{std::move(url), std::move(underlying)});
}
// The flag tells a failed move to the Trash from a failed deletion; it affects the user message
// and the hash.
CorvaneError CorvaneError::fileNotRemoved(std::filesystem::path url, bool trashing,
                                          std::string underlying) {
    return CorvaneError(FileNotRemoved{std::move(url), trashing, std::move(underlying)});
}
CorvaneError CorvaneError::shellNotStarted(std::string underlying) {
    return CorvaneError(ShellNotStarted{std::move(underlying)});
}
CorvaneError CorvaneError::nameTaken(std::string name) {
    return CorvaneError(NameTaken{std::move(name)});
}
CorvaneError CorvaneError::invalidName() {
    return CorvaneError(InvalidName{});
}
CorvaneError CorvaneError::fileNotMentioned(std::filesystem::path url, std::string underlying) {
    return CorvaneError(FileNotMentioned{std::move(url), std::move(underlying)});
}
// As with updateRefused(), one reason serves as both suggestion and underlying description.
CorvaneError CorvaneError::fileNotRevealed(std::filesystem::path url, std::string reason) {
    return CorvaneError(FileNotRevealed{std::move(url), std::move(reason)});
}

std::optional<std::string> CorvaneError::recoverySuggestion() const {
    using Text = std::optional<std::string>;
    // The last, generic lambda gives no suggestion for cases not listed, such as GitUnavailable or
    // InvalidName. The explicit Text return types are needed because std::visit wants one type
    // from handlers that return literals, strings or nullopt.
    return std::visit(
        Overloaded{
            [](const ProviderNotInstalled &) -> Text { return providerSettingsAdvice; },
            [](const ProviderUnusable &) -> Text { return providerSettingsAdvice; },
            [](const TranscriptDeleted &) -> Text {
                return "The provider deleted its transcript, so the conversation cannot be "
                       "resumed.";
            },
            [](const ProjectFolderMissing &) -> Text {
                return "Use Locate Folder\u2026 to point Corvane at its new location, or resume "
                       "in another folder.";
            },
            [](const ResumeUnsupported &) -> Text {
                return "Update the CLI, or open the session read-only.";
            },
            [](const LaunchFailed &e) -> Text { return e.advice; },
            [](const DatabaseUnavailable &e) -> Text { return indexAdvice(e); },
            [](const EditNotSaved &e) -> Text {
                // An absent clause means the edit failed as a whole, so the text can promise that
                // nothing was changed.
                if (!e.partlySaved)
                    return "Nothing was changed. Try again.";
                // Capitalises a copy of the clause, as it opens the sentence: "the name was saved"
                // gives "The name was saved; the rest was not. The list shows what is saved now."
                std::string clause = *e.partlySaved;
                if (!clause.empty())
                    clause[0] =
                        static_cast<char>(std::toupper(static_cast<unsigned char>(clause[0])));
                // The guard above keeps an empty clause from being indexed, and its cast to
                // unsigned char is required because std::toupper is undefined for negative values
                // other than EOF.
                return clause + "; the rest was not. The list shows what is saved now.";
            },
            [](const ExternalSessionSurvived &e) -> Text {
                // Names the computer as well, since a process number alone would send the user to
                // the wrong one.
                if (e.machine) {
                    return fmt::format("Quit it in the terminal it is running in on {} (process "
                                       "{}), then resume here.",
                                       *e.machine, e.pid);
                }
                return fmt::format(
                    "Quit it in the terminal it is running in (process {}), then resume here.",
                    e.pid);
            },
            [](const RestartDidNotStop &) -> Text {
                return "It is still running, and nothing was started beside it. Quit it from its "
                       "own prompt, then resume it.";
            },
            [](const RestartAmbiguous &e) -> Text {
                return agent(e.provider) +
                       " is writing more than one conversation. Quit it from its own prompt, then "
                       "resume the one you want.";
            },
            [](const ProviderUpdating &) -> Text {
                return "Start it again once the update in Settings \u203A Agents has finished.";
            },
            [](const UpdateRefused &e) -> Text { return e.reason; },
            [](const UpdateFailed &e) -> Text {
                return "The installation may be incomplete. If " + agent(e.provider) +
                       " no longer starts, update it again.";
            },
            [](const FileNotSaved &) -> Text {
                return "Your changes are still in the editor. Nothing on disk was changed.";
            },
            [](const FileNotCreated &) -> Text { return newNameAdvice; },
            [](const FolderNotCreated &) -> Text { return newNameAdvice; },
            [](const FileNotRenamed &) -> Text {
                return "Choose another name. Nothing was changed.";
            },
            [](const NameTaken &) -> Text { return "Choose another name."; },
            [](const FileNotMentioned &) -> Text {
                return "Nothing was typed into the session. Rename the file to mention it.";
            },
            [](const FileNotRevealed &e) -> Text { return e.reason; },
            [](const auto &) -> Text { return std::nullopt; },
        },
        value_);
}

std::optional<std::string> CorvaneError::underlyingDescription() const {
    using Text = std::optional<std::string>;
    // Supplies the technical detail behind the user message. Cases that carry no such text, for
    // example TranscriptDeleted and NameTaken, reach the generic lambda at the end and yield
    // nothing.
    return std::visit(
        Overloaded{
            [](const ProviderUnusable &e) -> Text { return e.reason; },
            [](const ProviderDataUnreadable &e) -> Text {
                // Uses the provider's raw value, not the display name of the user message. With
                // the path "/a/b" the text reads as the raw value, a space, "/a/b: " and the
                // underlying error; without a path a dash stands there.
                return std::string(rawValue(e.provider)) + " " +
                       (e.path ? e.path->string() : std::string("\u2014")) + ": " + e.underlying;
            },
            [](const GitUnavailable &e) -> Text { return e.url.string() + ": " + e.underlying; },
            [](const ResumeUnsupported &e) -> Text {
                // Only the version is worth reporting here, so an unknown one gives no description
                // at all instead of an empty "version ".
                if (!e.version)
                    return std::nullopt;
                return "version " + *e.version;
            },
            [](const LaunchFailed &e) -> Text { return e.underlying; },
            [](const DatabaseUnavailable &e) -> Text { return e.underlying; },
            [](const EditNotSaved &e) -> Text { return e.underlying; },
            [](const ExternalSessionSurvived &e) -> Text {
                if (e.machine)
                    return fmt::format("pid {} on {} did not stop", e.pid, *e.machine);
                // For process 4711 this gives "pid 4711 did not stop".
                return fmt::format("pid {} did not stop", e.pid);
            },
            [](const UpdateRefused &e) -> Text { return e.reason; },
            [](const UpdateFailed &e) -> Text { return e.underlying; },
            [](const FileNotOpened &e) -> Text { return e.underlying; },
            [](const FileNotSaved &e) -> Text { return e.underlying; },
            [](const FileNotCreated &e) -> Text { return e.underlying; },
            [](const FolderNotCreated &e) -> Text { return e.underlying; },
            [](const FileNotRenamed &e) -> Text { return e.underlying; },
            [](const FileNotMoved &e) -> Text { return e.underlying; },
            [](const FileNotCopied &e) -> Text { return e.underlying; },
            [](const FileNotRemoved &e) -> Text { return e.underlying; },
            [](const ShellNotStarted &e) -> Text { return e.underlying; },
            [](const FileNotMentioned &e) -> Text { return e.underlying; },
            [](const FileNotRevealed &e) -> Text { return e.reason; },
            [](const auto &) -> Text { return std::nullopt; },
        },
        value_);
}

} // namespace corvane

// Hashes the case and its payload but not the user message, which is derived from them. The
// using-declaration makes the overloads visible here, since argument-dependent lookup would not
// find them for types such as std::string or bool.
std::size_t
std::hash<corvane::CorvaneError>::operator()(const corvane::CorvaneError &error) const noexcept {
    using corvane::hashPayload;
    std::size_t seed = 0;
    // The index keeps cases with the same fields apart: FileNotOpened and FileNotSaved may hold
    // the same path and the same underlying text.
    corvane::hashCombine(seed, error.value().index());
    // Every payload field, in the order the cases declare them.
    std::visit(
        [&](const auto &e) {
            // Each block is compiled only for cases that have a member of that name, so one
            // generic lambda serves the whole variant. A payload field under a new name has no
            // effect on the hash until it gets a block here.
            if constexpr (requires { e.provider; })
                hashPayload(seed, e.provider);
            if constexpr (requires { e.key; })
                hashPayload(seed, e.key);
            if constexpr (requires { e.url; })
                hashPayload(seed, e.url);
            if constexpr (requires { e.path; })
                hashPayload(seed, e.path);
            // An optional path, so this picks the overload that mixes in its presence first.
            if constexpr (requires { e.file; })
                hashPayload(seed, e.file);
            // The fault is mixed in as its enumerator's number, so reordering the enumerators
            // changes the hash values.
            if constexpr (requires { e.fault; })
                corvane::hashCombine(seed, static_cast<int>(e.fault));
            if constexpr (requires { e.pid; })
                hashPayload(seed, e.pid);
            if constexpr (requires { e.machine; })
                hashPayload(seed, e.machine);
            if constexpr (requires { e.trashing; })
                hashPayload(seed, e.trashing);
            if constexpr (requires { e.version; })
                hashPayload(seed, e.version);
            if constexpr (requires { e.reason; })
                hashPayload(seed, e.reason);
            if constexpr (requires { e.underlying; })
                hashPayload(seed, e.underlying);
            if constexpr (requires { e.advice; })
                hashPayload(seed, e.advice);
            if constexpr (requires { e.name; })
                hashPayload(seed, e.name);
        },
        error.value());
    return seed;
}
