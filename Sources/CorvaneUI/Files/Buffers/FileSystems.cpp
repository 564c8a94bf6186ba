/*
 * Finds the file system for a buffer's computer, and words errors as clauses to put inside a
 * sentence. Having no lookup for other computers yields a null file system rather than an error,
 * so only the result for this computer is sure to be there.
 */
#include "CorvaneUI/Files/Buffers/FileSystems.h"

#include "model/CorvaneError.h"
#include "model/ProjectFileError.h"

namespace corvane::ui {

QCoro::Task<FileSystems::FileSystem>
FileSystems::fileSystem(std::optional<MachineID> machine) const {
    if (!machine)
        co_return local;
    if (!remote)
        co_return FileSystem();
    co_return co_await remote(*machine);
}

// Goes from the specific types to the general: a project file error is worded by its kind, a
// CorvaneError gives its underlying cause or else its user message, and the rest their what().
std::string underlyingText(const std::exception &error) {
    if (const auto *fileError = dynamic_cast<const ProjectFileError *>(&error)) {
        using Kind = ProjectFileError::Kind;
        switch (fileError->kind()) {
        case Kind::machineNotConnected:
            return "the computer it is on is not connected";
        case Kind::machineUnreachable:
            return "the computer it is on did not answer";
        case Kind::denied:
        case Kind::readOnlyFileSystem:
        case Kind::failed:
            // Without a text of its own, an error of these kinds gives an empty clause.
            return fileError->text().value_or("");
        case Kind::notRegular:
            return "it is not a regular file";
        case Kind::protected_:
            return "it would be inside an agent\u2019s own data, which Corvane never changes";
        case Kind::exists:
            return "there is already a file of that name there";
        case Kind::corrupt:
            return "what arrived was not what was sent";
        case Kind::tooManyChannels:
            return "the computer has too many open terminals for its files to be read; close one";
        }
    }
    if (const auto *corvane = dynamic_cast<const CorvaneError *>(&error))
        return corvane->underlyingDescription().value_or(corvane->userMessage());
    return error.what();
}

} // namespace corvane::ui
