#pragma once

#include "model/ProviderID.h"
#include "model/SessionKey.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace corvane {

// The one error that services and the interface share: every failure that reaches the user is
// one of these cases. It is thrown as an exception (what() is the user message) and also kept
// as a plain value, for example as the last launch failure of a session.
class CorvaneError : public std::exception {
public:
    struct ProviderNotInstalled {
        ProviderID provider;
        bool operator==(const ProviderNotInstalled &) const = default;
    };
    struct ProviderUnusable {
        ProviderID provider;
        std::string reason;
        bool operator==(const ProviderUnusable &) const = default;
    };
    struct ProviderDataUnreadable {
        ProviderID provider;
        std::optional<std::filesystem::path> path;
        std::string underlying;
        bool operator==(const ProviderDataUnreadable &) const = default;
    };
    struct TranscriptDeleted {
        SessionKey key;
        bool operator==(const TranscriptDeleted &) const = default;
    };
    struct ProjectFolderMissing {
        std::filesystem::path url;
        bool operator==(const ProjectFolderMissing &) const = default;
    };
    struct GitUnavailable {
        std::filesystem::path url;
        std::string underlying;
        bool operator==(const GitUnavailable &) const = default;
    };
    struct ResumeUnsupported {
        ProviderID provider;
        std::optional<std::string> version;
        bool operator==(const ResumeUnsupported &) const = default;
    };
    struct LaunchFailed {
        ProviderID provider;
        std::string underlying;
        // What the user can do about it, when the refusal knows (a later try that will work).
        std::optional<std::string> advice{};
        bool operator==(const LaunchFailed &) const = default;
    };
    struct DatabaseUnavailable {
        // What is wrong with the index file, as far as opening or checking it could tell.
        enum class Fault { unknown, notADatabase, damaged, noSpace, notPermitted };
        std::string underlying;
        // The index file, when the failure is the file's own: the advice names it, the cause
        // and the way out.
        std::optional<std::filesystem::path> file;
        Fault fault = Fault::unknown;
        bool operator==(const DatabaseUnavailable &) const = default;
    };
    struct EditNotSaved {
        std::string underlying;
        // Set when the change stopped half-way: what of it the store did take ("its name and
        // folders were changed").
        std::optional<std::string> partlySaved;
        bool operator==(const EditNotSaved &) const = default;
    };
    struct ExternalSessionSurvived {
        std::int32_t pid = 0;
        // The other computer's name; absent when the process runs on this computer.
        std::optional<std::string> machine;
        bool operator==(const ExternalSessionSurvived &) const = default;
    };
    struct RestartDidNotStop {
        ProviderID provider;
        bool operator==(const RestartDidNotStop &) const = default;
    };
    struct RestartAmbiguous {
        ProviderID provider;
        bool operator==(const RestartAmbiguous &) const = default;
    };
    struct ProviderUpdating {
        ProviderID provider;
        bool operator==(const ProviderUpdating &) const = default;
    };
    struct UpdateRefused {
        ProviderID provider;
        std::string reason;
        bool operator==(const UpdateRefused &) const = default;
    };
    struct UpdateFailed {
        ProviderID provider;
        std::string underlying;
        bool operator==(const UpdateFailed &) const = default;
    };
    struct FileNotOpened {
        std::filesystem::path url;
        std::string underlying;
        bool operator==(const FileNotOpened &) const = default;
    };
    struct FileNotSaved {
        std::filesystem::path url;
        std::string underlying;
        bool operator==(const FileNotSaved &) const = default;
    };
    struct FileNotCreated {
        std::filesystem::path url;
        std::string underlying;
        bool operator==(const FileNotCreated &) const = default;
    };
    struct FolderNotCreated {
        std::filesystem::path url;
        std::string underlying;
        bool operator==(const FolderNotCreated &) const = default;
    };
    struct FileNotRenamed {
        std::filesystem::path url;
        std::string underlying;
        bool operator==(const FileNotRenamed &) const = default;
    };
    struct FileNotMoved {
        std::filesystem::path url;
        std::string underlying;
        bool operator==(const FileNotMoved &) const = default;
    };
    struct FileNotCopied {
        std::filesystem::path url;
        std::string underlying;
        bool operator==(const FileNotCopied &) const = default;
    };
    struct FileNotRemoved {
        std::filesystem::path url;
        // A move to the trash rather than a deletion.
        bool trashing = false;
        std::string underlying;
        bool operator==(const FileNotRemoved &) const = default;
    };
    struct ShellNotStarted {
        std::string underlying;
        bool operator==(const ShellNotStarted &) const = default;
    };
    struct NameTaken {
        std::string name;
        bool operator==(const NameTaken &) const = default;
    };
    struct InvalidName {
        bool operator==(const InvalidName &) const = default;
    };
    struct FileNotMentioned {
        std::filesystem::path url;
        std::string underlying;
        bool operator==(const FileNotMentioned &) const = default;
    };
    struct FileNotRevealed {
        std::filesystem::path url;
        // Why the file manager did not show it, as a sentence.
        std::string reason;
        bool operator==(const FileNotRevealed &) const = default;
    };

    // The alternatives stand in the order of Kind; that order is also what hashing feeds first.
    using Case =
        std::variant<ProviderNotInstalled, ProviderUnusable, ProviderDataUnreadable,
                     TranscriptDeleted, ProjectFolderMissing, GitUnavailable, ResumeUnsupported,
                     LaunchFailed, DatabaseUnavailable, EditNotSaved, ExternalSessionSurvived,
                     RestartDidNotStop, RestartAmbiguous, ProviderUpdating, UpdateRefused,
                     UpdateFailed, FileNotOpened, FileNotSaved, FileNotCreated, FolderNotCreated,
                     FileNotRenamed, FileNotMoved, FileNotCopied, FileNotRemoved, ShellNotStarted,
                     NameTaken, InvalidName, FileNotMentioned, FileNotRevealed>;

    enum class Kind {
        providerNotInstalled,
        providerUnusable,
        providerDataUnreadable,
        transcriptDeleted,
        projectFolderMissing,
        gitUnavailable,
        resumeUnsupported,
        launchFailed,
        databaseUnavailable,
        editNotSaved,
        externalSessionSurvived,
        restartDidNotStop,
        restartAmbiguous,
        providerUpdating,
        updateRefused,
        updateFailed,
        fileNotOpened,
        fileNotSaved,
        fileNotCreated,
        folderNotCreated,
        fileNotRenamed,
        fileNotMoved,
        fileNotCopied,
        fileNotRemoved,
        shellNotStarted,
        nameTaken,
        invalidName,
        fileNotMentioned,
        fileNotRevealed,
    };

    explicit CorvaneError(Case value);

    static CorvaneError providerNotInstalled(ProviderID provider);
    static CorvaneError providerUnusable(ProviderID provider, std::string reason);
    static CorvaneError providerDataUnreadable(ProviderID provider,
                                               std::optional<std::filesystem::path> path,
                                               std::string underlying);
    static CorvaneError transcriptDeleted(SessionKey key);
    static CorvaneError projectFolderMissing(std::filesystem::path url);
    static CorvaneError gitUnavailable(std::filesystem::path url, std::string underlying);
    static CorvaneError resumeUnsupported(ProviderID provider, std::optional<std::string> version);
    static CorvaneError launchFailed(ProviderID provider, std::string underlying);
    // A launch refused for a reason the user can act on: `advice` is its recovery suggestion.
    static CorvaneError launchRefused(ProviderID provider, std::string underlying,
                                      std::string advice);
    static CorvaneError databaseUnavailable(std::string underlying);
    // The index file at `file` could not be used, for the reason `fault`.
    static CorvaneError indexFileUnusable(std::filesystem::path file,
                                          DatabaseUnavailable::Fault fault, std::string underlying);
    static CorvaneError editNotSaved(std::string underlying);
    // `saved`: what of the change the store took, as a clause ("its name was changed").
    static CorvaneError editPartlySaved(std::string underlying, std::string saved);
    static CorvaneError externalSessionSurvived(std::int32_t pid,
                                                std::optional<std::string> machine);
    static CorvaneError restartDidNotStop(ProviderID provider);
    static CorvaneError restartAmbiguous(ProviderID provider);
    static CorvaneError providerUpdating(ProviderID provider);
    static CorvaneError updateRefused(ProviderID provider, std::string reason);
    static CorvaneError updateFailed(ProviderID provider, std::string underlying);
    static CorvaneError fileNotOpened(std::filesystem::path url, std::string underlying);
    static CorvaneError fileNotSaved(std::filesystem::path url, std::string underlying);
    static CorvaneError fileNotCreated(std::filesystem::path url, std::string underlying);
    static CorvaneError folderNotCreated(std::filesystem::path url, std::string underlying);
    static CorvaneError fileNotRenamed(std::filesystem::path url, std::string underlying);
    static CorvaneError fileNotMoved(std::filesystem::path url, std::string underlying);
    static CorvaneError fileNotCopied(std::filesystem::path url, std::string underlying);
    static CorvaneError fileNotRemoved(std::filesystem::path url, bool trashing,
                                       std::string underlying);
    static CorvaneError shellNotStarted(std::string underlying);
    static CorvaneError nameTaken(std::string name);
    static CorvaneError invalidName();
    static CorvaneError fileNotMentioned(std::filesystem::path url, std::string underlying);
    // The reason stands under the message wherever it is shown, as the advice does.
    static CorvaneError fileNotRevealed(std::filesystem::path url, std::string reason);

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    const Case &value() const { return value_; }
    // The payload when the error is of that case, else null.
    template <typename T> const T *as() const { return std::get_if<T>(&value_); }

    // A whole sentence for the user; never empty.
    const std::string &userMessage() const { return userMessage_; }
    // Advice on what to do next, when there is any.
    std::optional<std::string> recoverySuggestion() const;
    // Technical detail for detail lines and logs, when there is any.
    std::optional<std::string> underlyingDescription() const;
    // Always present; the user message.
    std::optional<std::string> errorDescription() const { return userMessage_; }

    const char *what() const noexcept override { return userMessage_.c_str(); }

    bool operator==(const CorvaneError &other) const { return value_ == other.value_; }

private:
    Case value_;
    // Computed once: the value never changes, and what() hands out a pointer into it.
    std::string userMessage_;
};

} // namespace corvane

template <> struct std::hash<corvane::CorvaneError> {
    std::size_t operator()(const corvane::CorvaneError &error) const noexcept;
};
