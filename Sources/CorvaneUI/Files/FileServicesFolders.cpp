#include "CorvaneUI/Files/FileServices.h"

#include "CorvaneUI/Kit/MainTask.h"

#include "model/ProjectFileError.h"

#include <exception>

namespace corvane::ui {

namespace {

// The folder the file system made, or the one already there when that is accepted; a look at
// what is there that fails reports the making's own error.
FileStat made(core::ProjectFileSystem &fileSystem, const std::string &path,
              FileServices::ExistingFolder existing) {
    try {
        return fileSystem.createFolder(path);
    } catch (const ProjectFileError &error) {
        if (error.kind() != ProjectFileError::Kind::exists ||
            existing == FileServices::ExistingFolder::refused)
            throw;
        const std::exception_ptr making = std::current_exception();
        std::optional<FileStat> there;
        try {
            there = fileSystem.stat(path);
        } catch (const std::exception &) {
        }
        if (there && there->kind == FileStat::Kind::folder)
            return *there;
        std::rethrow_exception(making);
    }
}

} // namespace

QCoro::Task<FileStat> FileServices::createFolder(std::optional<MachineID> machine, std::string path,
                                                 ExistingFolder existing) const {
    FileSystems::FileSystem fileSystem = co_await fileSystems_.fileSystem(machine);
    if (!fileSystem)
        throw ProjectFileError::machineNotConnected(*machine);
    auto make = [fileSystem, path = std::move(path), existing] {
        return made(*fileSystem, path, existing);
    };
    co_return co_await offMain(*fileSystems_.background, std::move(make));
}

} // namespace corvane::ui
