#pragma once

#include "CorvaneCore/Files/ProjectFileLister.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"
#include "model/FileSystemWatching.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::core {

// The files of this computer through the project file system contract. Immutable after it is
// made and safe from any number of threads; every operation blocks on the system's calls, so
// interface callers run it in the background. Entries are changed by their physical path (the
// real folder joined with the entry's own name), so links are moved and removed as links.
class LocalProjectFileSystem final : public ProjectFileSystem {
public:
    // Moves an entry to the trash, throwing when it can't. The core has no trash of its own: the
    // interface hands one in; without one every removal is refused, nothing is ever deleted.
    using Trash = std::function<void(const std::filesystem::path &)>;

    // Protected roots are keyed by their real locations; the home folder is keyed as given.
    LocalProjectFileSystem(std::shared_ptr<const ProjectFileLister> lister,
                           std::shared_ptr<FileSystemWatching> watcher,
                           const std::vector<std::filesystem::path> &protectedRoots,
                           const std::filesystem::path &home, bool isCaseSensitive,
                           Trash trash = noTrash());

    // A trash that always refuses.
    static Trash noTrash();

    // What the path names, links followed; absent when nothing is there. Throws
    // ProjectFileError::denied for any other failure to look.
    static std::optional<FileStat> statOrRefusal(const std::string &path);
    // statOrRefusal without the refusal.
    static std::optional<FileStat> fileStat(const std::string &path);
    // rename that never replaces: 0, or -1 with errno set (EEXIST when the name is taken).
    static int renameExclusively(const std::string &from, const std::string &to);

    std::optional<MachineID> machine() const override { return std::nullopt; }
    const std::string &home() const override { return home_; }
    bool isCaseSensitive() const override { return isCaseSensitive_; }
    const std::vector<std::string> &protectedRoots() const override { return protectedRoots_; }
    std::optional<ReadOnlyCause> readOnlyCause() const override { return std::nullopt; }

    FolderListing list(const std::string &path, bool showingHidden) override;
    std::optional<FileStat> stat(const std::string &path) override;
    std::optional<FilePeek> peek(const std::string &path) override;
    std::optional<FileReading> read(const std::string &path, std::int64_t limit) override;
    std::string resolve(const std::string &path) override;
    SaveOutcome save(const Bytes &data, const std::string &path, const SaveExpectation &expectation,
                     bool splittingHardLinks, bool droppingAccessList) override;
    FileStat createEmpty(const std::string &path) override;
    FileStat createFolder(const std::string &path) override;
    FileMove moveEntry(const std::string &from, const std::string &to) override;
    FileRemoval removeEntry(const std::string &path) override;
    using ProjectFileSystem::copyIn;
    FileCopy copyIn(const std::filesystem::path &from, const std::string &to, bool replacing,
                    const CopyProgress &progress) override;
    ProjectFileListing listProject(const std::string &path, bool showingHidden) override;
    Stream<ProjectFileEvent> eventsUnder(const std::vector<std::string> &folders) override;

private:
    struct Physical {
        std::string entry;
        std::string folder;
    };
    Physical physical(const std::string &path) const;
    // The destination of a move or copy: its real folder joined with its plain name.
    std::string destinationOf(const std::string &path) const;
    void mayReplace(bool replacing, const std::string &destination,
                    const std::string &source) const;
    std::string createdTarget(const std::string &path) const;
    // What saves stopped part-way left beside a file goes when the file is read or saved: the
    // abandoned staging files of its real folder (`resolved` is the file with its links followed).
    void removeAbandonedStagingBeside(const std::filesystem::path &resolved) const;

    std::string home_;
    bool isCaseSensitive_;
    std::vector<std::string> protectedRoots_;
    std::shared_ptr<const ProjectFileLister> lister_;
    std::shared_ptr<FileSystemWatching> watcher_;
    Trash trash_;
};

} // namespace corvane::core
