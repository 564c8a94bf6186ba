#pragma once

#include "model/MachineID.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace corvane {

// The failure of a file operation on this computer or a machine. The interface words it for the
// user; what() is only a diagnostic for logs.
class ProjectFileError : public std::exception {
public:
    enum class Kind {
        machineNotConnected,
        machineUnreachable,
        denied,
        notRegular,
        protected_,
        exists,
        corrupt,
        tooManyChannels,
        readOnlyFileSystem,
        failed,
    };

    // The machine's connection is not up, so nothing was tried.
    static ProjectFileError machineNotConnected(MachineID machine) {
        return ProjectFileError(Kind::machineNotConnected, std::move(machine), {});
    }
    // The machine did not answer.
    static ProjectFileError machineUnreachable(MachineID machine) {
        return ProjectFileError(Kind::machineUnreachable, std::move(machine), {});
    }
    // The system refused; the text is the system's own error text.
    static ProjectFileError denied(std::string text) {
        return ProjectFileError(Kind::denied, std::nullopt, std::move(text));
    }
    // The operation needs a regular file.
    static ProjectFileError notRegular() { return ProjectFileError(Kind::notRegular); }
    // The path is, or is inside, data the system never changes.
    static ProjectFileError protected_() { return ProjectFileError(Kind::protected_); }
    // An entry of that name is already there.
    static ProjectFileError exists() { return ProjectFileError(Kind::exists); }
    // What reached the machine was not what was sent; the file was left as it was.
    static ProjectFileError corrupt() { return ProjectFileError(Kind::corrupt); }
    // The machine has too many connections open for the operation to reach it.
    static ProjectFileError tooManyChannels() { return ProjectFileError(Kind::tooManyChannels); }
    // Files there open read-only; the text says why.
    static ProjectFileError readOnlyFileSystem(std::string why) {
        return ProjectFileError(Kind::readOnlyFileSystem, std::nullopt, std::move(why));
    }
    // Any other failure; the text is a short lower-case phrase saying why.
    static ProjectFileError failed(std::string why) {
        return ProjectFileError(Kind::failed, std::nullopt, std::move(why));
    }

    Kind kind() const { return kind_; }
    // The machine of `machineNotConnected` and `machineUnreachable`.
    const std::optional<MachineID> &machine() const { return machine_; }
    // The text of `denied`, `readOnlyFileSystem` and `failed`.
    std::optional<std::string> text() const;

    const char *what() const noexcept override { return diagnostic_.c_str(); }

    bool operator==(const ProjectFileError &other) const;

private:
    ProjectFileError(Kind kind, std::optional<MachineID> machine = std::nullopt,
                     std::string text = {});

    Kind kind_;
    std::optional<MachineID> machine_;
    // Always empty for the cases without a text, so that equality can compare it blindly.
    std::string text_;
    std::string diagnostic_;
};

// Why every file on a machine opens read-only. Each names something writing needs and reading
// does not; when several are lacking, the first in this order is the cause.
enum class ReadOnlyCause {
    // No tool on the machine computes SHA-256 digests.
    noDigestTool,
    // The machine's base64 cannot decode.
    noBase64Decoder,
    // The runtime folder is missing and making it failed.
    noRuntimeFolder,
};

} // namespace corvane

template <> struct std::hash<corvane::ProjectFileError> {
    std::size_t operator()(const corvane::ProjectFileError &error) const noexcept;
};
