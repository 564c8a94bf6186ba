/*
 * Picks the most specific text an exception carries by trying the known error types in turn, and
 * wraps an error number as a denied project error.
 */
#include "CorvaneCore/Files/FileErrorText.h"

#include "CorvaneCore/System/SystemError.h"
#include "model/CorvaneError.h"

#include <cstring>
#include <filesystem>

namespace corvane::core {

std::string errorText(const std::exception &error) {
    if (const auto *application = dynamic_cast<const CorvaneError *>(&error))
        return application->underlyingDescription().value_or(application->userMessage());
    if (const auto *system = dynamic_cast<const SystemError *>(&error))
        return system->message().value_or(errorNumberText(system->code()));
    // The text of what() may also hold the operation and its paths; the code's message gives just
    // the reason.
    if (const auto *filesystem = dynamic_cast<const std::filesystem::filesystem_error *>(&error))
        return filesystem->code().message();
    if (const auto *project = dynamic_cast<const ProjectFileError *>(&error))
        return project->text().value_or(project->what());
    return error.what();
}

ProjectFileError deniedByErrorNumber(int code) {
    return ProjectFileError::denied(errorNumberText(code));
}

} // namespace corvane::core
