#include "CorvaneUI/Files/Workspace/FileOperations.h"

#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/NameOrder.h"
#include "CorvaneUI/Kit/MainTask.h"

#include "CorvaneCore/Files/FileCopyPlan.h"
#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"

#include "model/ProjectFileError.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <exception>
#include <functional>

namespace corvane::ui {

namespace fs = std::filesystem;
using core::FilePathText;

namespace {

// Thrown from a copy's progress report once its row was stopped: the file system gives the copy
// up there and clears away what it had sent.
class CopyStopped : public std::exception {
public:
    const char *what() const noexcept override { return "stopped"; }
};

// A dropped item's path as a text: no trailing "/".
std::string sourcePath(const fs::path &url) {
    return FilePathText::trimmed(url.string());
}

std::string sourceName(const fs::path &url) {
    return FilePathText::name(sourcePath(url));
}

// The dropped items without repeats and without what lies inside another of them, in order.
std::vector<fs::path> outermostSources(const std::vector<fs::path> &urls) {
    std::vector<FileLocation> entries;
    for (const fs::path &url : urls) {
        const FileLocation entry{std::nullopt, sourcePath(url)};
        if (std::find(entries.begin(), entries.end(), entry) == entries.end())
            entries.push_back(entry);
    }
    std::vector<fs::path> sources;
    for (const FileLocation &entry : FileOperations::outermost(entries))
        sources.emplace_back(entry.path);
    return sources;
}

ProjectFileError unreachableFiles(const std::optional<MachineID> &machine) {
    return machine ? ProjectFileError::machineNotConnected(*machine)
                   : ProjectFileError::failed("this computer\u2019s files can\u2019t be reached");
}

// A path whose folder is resolved by the file system; the last name stays, so that a link is
// taken as itself.
std::string physicalPath(const std::string &path, core::ProjectFileSystem &fileSystem) {
    const std::string trimmed = FilePathText::trimmed(path);
    return FilePathText::joined(
        FilePathText::trimmed(fileSystem.resolve(FilePathText::parent(trimmed))),
        FilePathText::name(trimmed));
}

// Whether a dropped item already is the entry at the target (it was dropped onto its own
// folder). A physical path that cannot be worked out only means it is not known to be.
bool isItself(const std::string &source, const std::string &target,
              core::ProjectFileSystem &fileSystem) {
    try {
        return fileSystem.matchKey(physicalPath(source, fileSystem)) ==
               fileSystem.matchKey(physicalPath(target, fileSystem));
    } catch (...) {
        return false;
    }
}

// How a copy ended when it threw.
struct CopyEnd {
    bool stopped = false;
    // The entry it had removed before it failed.
    std::optional<FileRemoval> replaced;
    std::exception_ptr error;
};

CopyEnd copyEnd(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const CopyStopped &) {
        return {true, std::nullopt, nullptr};
    } catch (const FileCopyFailure &failure) {
        return {false, failure.replaced, std::make_exception_ptr(failure.error)};
    } catch (...) {
        return {false, std::nullopt, error};
    }
}

std::string dropSubject(const std::vector<fs::path> &urls) {
    if (urls.size() == 1)
        return "\u201c" + sourceName(urls.front()) + "\u201d";
    return std::to_string(urls.size()) + " items";
}

} // namespace

std::string FileOperations::wentToTrash(const std::string &name, const FileRemoval &removal) {
    return "; the \u201c" + name + "\u201d that was there " +
           (removal.kind == FileRemoval::Kind::trashed ? "is in the Trash" : "was deleted");
}

QCoro::Task<std::vector<std::string>> FileOperations::dropFiles(std::vector<fs::path> urls,
                                                                FileLocation folder, bool copying) {
    QPointer<FileOperations> self(this);
    const std::vector<fs::path> sources = outermostSources(urls);
    if (sources.empty() || !services_)
        co_return {};
    const bool copies = copying || folder.machine.has_value();
    const auto failure = [copies](const fs::path &url, const std::string &reason) {
        return copies ? CorvaneError::fileNotCopied(url, reason)
                      : CorvaneError::fileNotMoved(url, reason);
    };
    FileSystem fileSystem = co_await services_->fileSystem(folder.machine);
    if (!self)
        co_return {};
    if (!fileSystem) {
        const std::string reason = why(std::make_exception_ptr(unreachableFiles(folder.machine)),
                                       sourceName(sources.front()), folder.machine);
        refuse(failure(sources.front(), reason), folder.machine);
        co_return {};
    }
    Background &background = *services_->fileSystems().background;
    const std::string base = FilePathText::trimmed(folder.path);
    std::vector<std::string> taken;
    for (const fs::path &source : sources) {
        const std::string name = sourceName(source);
        const std::string target = FilePathText::joined(base, name);
        bool itself = false;
        std::optional<FileStat> there;
        const std::function<void()> comparing = [&] {
            itself = isItself(sourcePath(source), target, *fileSystem);
        };
        if (!folder.machine)
            co_await offMain(background, comparing);
        if (!self)
            co_return {};
        if (itself)
            continue;
        std::exception_ptr error;
        const std::function<void()> asking = [&] { there = fileSystem->stat(target); };
        co_await failureOf(background, asking, error);
        if (!self)
            co_return {};
        if (error) {
            refuse(failure(source, why(error, name, folder.machine)), folder.machine);
            co_return {};
        }
        if (there)
            taken.push_back(name);
    }
    if (taken.empty())
        co_return co_await performDrop(sources, folder, copies, std::nullopt);

    std::vector<FileLocation> replaced;
    for (const std::string &name : taken)
        replaced.push_back(FileLocation{folder.machine, FilePathText::joined(base, name)});
    const auto buffers = co_await unsavedBuffers(replaced);
    if (!self)
        co_return {};
    std::vector<std::string> unsaved;
    for (const auto &buffer : buffers)
        unsaved.push_back(buffer->displayName());
    NameOrder::sort(unsaved);
    std::optional<std::string> machineName;
    if (folder.machine)
        machineName = machineNameOf(*folder.machine);
    ask(WorkspaceAlert{WorkspaceAlert::ReplaceOnDrop{
        DropClash{sources, folder, copies, std::move(taken), std::move(unsaved), machineName}}});
    co_return {};
}

QCoro::Task<std::vector<std::string>> FileOperations::answerDrop(DropClash clash,
                                                                 DropChoice choice) {
    co_return co_await performDrop(clash.sources, clash.folder, clash.copying, choice);
}

QCoro::Task<std::vector<std::string>>
FileOperations::performDrop(std::vector<fs::path> urls, FileLocation folder, bool copying,
                            std::optional<DropChoice> choice) {
    if (urls.empty())
        co_return {};
    if (!folder.machine)
        co_return co_await dropEach(std::move(urls), folder, copying, choice, nullptr, nullptr);

    QPointer<FileOperations> self(this);
    const Uuid id = Uuid::random();
    const std::string title =
        "Copying " + dropSubject(urls) + " to " + machineNameOf(*folder.machine);
    std::vector<Copying> rows = copies_;
    rows.push_back(Copying{id, title, 0, 0});
    setCopies(std::move(rows));
    const StopFlag stop = std::make_shared<std::atomic<bool>>(false);
    copyTasks_[id] = stop;
    DropProgress progress = [self, id](std::int64_t done, std::int64_t total) {
        if (!self)
            return;
        std::vector<Copying> rows = self->copies_;
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const Copying &one) { return one.id == id; });
        if (row == rows.end())
            return;
        row->done = done;
        self->setCopies(rows);
        row->total = total;
        self->setCopies(std::move(rows));
    };
    std::vector<std::string> paths =
        co_await dropEach(std::move(urls), folder, true, choice, std::move(progress), stop);
    if (!self)
        co_return paths;
    copyTasks_.erase(id);
    std::vector<Copying> left;
    for (const Copying &row : copies_)
        if (row.id != id)
            left.push_back(row);
    setCopies(std::move(left));
    co_return paths;
}

void FileOperations::stopCopying(const Uuid &id) {
    if (const auto found = copyTasks_.find(id); found != copyTasks_.end())
        *found->second = true;
}

// What the steps of one drop share.
struct FileOperations::DropRun {
    FileLocation folder;
    bool copying = false;
    std::optional<DropChoice> choice;
    DropProgress progress;
    StopFlag stop;
    FileSystem fileSystem;
    Background *background = nullptr;
    // One plan per item where progress is shown: none for an item that could not be walked.
    std::vector<std::optional<core::FileCopyPlan>> plans;
    std::int64_t plannedTotal = 0;
    std::int64_t copiedBytes = 0;
    // The names of the items placed so far.
    std::vector<std::string> done;

    std::string verb() const { return copying ? "copied" : "moved"; }
    CorvaneError failure(const fs::path &url, const std::string &reason) const {
        return copying ? CorvaneError::fileNotCopied(url, reason)
                       : CorvaneError::fileNotMoved(url, reason);
    }
};

// One dropped item and the place it would take in the folder.
struct FileOperations::DropItem {
    std::size_t index = 0;
    fs::path url;
    std::string source;
    std::string name;
    std::string target;
    // What a failure adds about the items placed before it.
    std::string beforeIt;
};

// Where an item lands: its own name, or a numbered one; over an entry it replaces, or over one
// that went to the Trash first.
struct FileOperations::DropLanding {
    std::string destination;
    bool replacing = false;
    std::optional<FileRemoval> removed;
};

void FileOperations::failItem(const DropRun &run, const DropItem &item, const std::string &reason) {
    refuse(run.failure(item.url, reason + item.beforeIt), run.folder.machine);
}

QCoro::Task<std::vector<std::string>>
FileOperations::dropEach(std::vector<fs::path> urls, FileLocation folder, bool copying,
                         std::optional<DropChoice> choice, DropProgress progress, StopFlag stop) {
    QPointer<FileOperations> self(this);
    std::vector<std::string> paths;
    if (!services_ || urls.empty())
        co_return paths;
    DropRun run;
    run.folder = folder;
    run.copying = copying;
    run.choice = choice;
    run.progress = std::move(progress);
    run.stop = std::move(stop);
    run.fileSystem = co_await services_->fileSystem(folder.machine);
    if (!self)
        co_return {};
    if (!run.fileSystem) {
        const std::string reason = why(std::make_exception_ptr(unreachableFiles(folder.machine)),
                                       sourceName(urls.front()), folder.machine);
        refuse(run.failure(urls.front(), reason), folder.machine);
        co_return {};
    }
    run.background = services_->fileSystems().background;
    // Each task is awaited in a statement of its own: GCC 12 destroys a task awaited inside a
    // conditional expression before it has finished.
    if (run.progress) {
        const bool planned = co_await planCopies(run, urls);
        if (!planned)
            co_return {};
    }

    const std::optional<FileKey> startRoot = rootKey();
    const std::string base = FilePathText::trimmed(folder.path);
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (run.stop && *run.stop)
            break;
        DropItem item;
        item.index = i;
        item.url = urls[i];
        item.source = sourcePath(urls[i]);
        item.name = FilePathText::name(item.source);
        item.target = FilePathText::joined(base, item.name);
        item.beforeIt = before(run.done, run.verb());
        DropLanding landing;
        DropStep step = co_await land(run, item, landing);
        if (step == DropStep::next && copying)
            step = co_await copyItem(run, item, landing);
        else if (step == DropStep::next)
            step = co_await moveItem(run, item, landing);
        if (step == DropStep::gone)
            co_return {};
        if (step == DropStep::stop)
            co_return paths;
        if (step == DropStep::skip)
            continue;
        paths.push_back(landing.destination);
        run.done.push_back(item.name);
    }
    if (rootKey() != startRoot)
        co_return {};
    co_return paths;
}

// Sizes are planned only where progress is shown; an item that cannot be walked counts 0.
QCoro::Task<bool> FileOperations::planCopies(DropRun &run, const std::vector<fs::path> &urls) {
    QPointer<FileOperations> self(this);
    std::vector<std::optional<core::FileCopyPlan>> plans;
    const std::function<void()> planning = [&] {
        for (const fs::path &url : urls) {
            try {
                plans.push_back(core::FileCopyPlan::of(sourcePath(url), sourceName(url)));
            } catch (...) {
                plans.push_back(std::nullopt);
            }
        }
    };
    co_await offMain(*run.background, planning);
    if (!self)
        co_return false;
    for (const auto &plan : plans)
        run.plannedTotal += plan ? plan->bytes : 0;
    run.plans = std::move(plans);
    co_return true;
}

QCoro::Task<FileOperations::DropStep> FileOperations::land(DropRun &run, const DropItem &item,
                                                           DropLanding &landing) {
    QPointer<FileOperations> self(this);
    const std::optional<MachineID> machine = run.folder.machine;
    core::ProjectFileSystem &fileSystem = *run.fileSystem;
    bool itself = false;
    const std::function<void()> comparing = [&] {
        itself = isItself(item.source, item.target, fileSystem);
    };
    if (!machine)
        co_await offMain(*run.background, comparing);
    if (!self)
        co_return DropStep::gone;
    if (itself && !run.copying)
        co_return DropStep::skip;

    std::optional<FileStat> there;
    std::exception_ptr error;
    const std::function<void()> asking = [&] { there = fileSystem.stat(item.target); };
    co_await failureOf(*run.background, asking, error);
    if (!self)
        co_return DropStep::gone;
    if (error) {
        failItem(run, item, why(error, item.name, machine));
        co_return DropStep::stop;
    }

    landing.destination = item.target;
    if (!there)
        co_return DropStep::next;
    if (!itself && run.choice != DropChoice::keepBoth) {
        if (!run.choice) {
            failItem(run, item,
                     why(std::make_exception_ptr(ProjectFileError::exists()), item.name, machine));
            co_return DropStep::stop;
        }
        if (run.copying) {
            landing.replacing = true;
            co_return DropStep::next;
        }
        co_return co_await trashReplaced(run, item, landing);
    }
    const std::optional<std::string> free =
        co_await freeName(item.url, run.folder, run.fileSystem, *run.background);
    if (!self)
        co_return DropStep::gone;
    if (!free) {
        failItem(run, item, "no free name like it was found there");
        co_return DropStep::stop;
    }
    landing.destination = *free;
    co_return DropStep::next;
}

// A replacing move on this computer: the old entry goes to the Trash first, unless the dropped
// item lies inside it and would go with it.
QCoro::Task<FileOperations::DropStep>
FileOperations::trashReplaced(DropRun &run, const DropItem &item, DropLanding &landing) {
    QPointer<FileOperations> self(this);
    core::ProjectFileSystem &fileSystem = *run.fileSystem;
    bool inside = false;
    const std::function<void()> checking = [&] {
        try {
            inside = fileSystem.isAtOrUnder(physicalPath(item.source, fileSystem),
                                            physicalPath(item.target, fileSystem));
        } catch (...) {
        }
    };
    co_await offMain(*run.background, checking);
    if (!self)
        co_return DropStep::gone;
    if (inside) {
        ask(WorkspaceAlert{WorkspaceAlert::Failed{CorvaneError::fileNotMoved(
            item.url, "it is inside the item it would replace" + item.beforeIt)}});
        co_return DropStep::stop;
    }
    std::exception_ptr error;
    const std::function<void()> removing = [&] {
        landing.removed = fileSystem.removeEntry(item.target);
    };
    co_await failureOf(*run.background, removing, error);
    if (!self)
        co_return DropStep::gone;
    if (error || !landing.removed) {
        ask(WorkspaceAlert{WorkspaceAlert::Failed{CorvaneError::fileNotMoved(
            item.url, why(error, item.name, std::nullopt) + item.beforeIt)}});
        co_return DropStep::stop;
    }
    services_->entryRemoved(*landing.removed, FileLocation{run.folder.machine, item.target},
                            fileSystem);
    co_return DropStep::next;
}

QCoro::Task<FileOperations::DropStep> FileOperations::copyItem(DropRun &run, const DropItem &item,
                                                               const DropLanding &landing) {
    QPointer<FileOperations> self(this);
    const std::optional<MachineID> machine = run.folder.machine;
    core::ProjectFileSystem &fileSystem = *run.fileSystem;
    const std::optional<core::FileCopyPlan> plan =
        item.index < run.plans.size() ? run.plans[item.index] : std::nullopt;
    const std::int64_t startedAt = run.copiedBytes;
    // Reports come from the file system's thread; the row changes on the main thread.
    const core::ProjectFileSystem::CopyProgress reporter = [stop = run.stop,
                                                            progress = run.progress, startedAt,
                                                            plannedTotal = run.plannedTotal](
                                                               FileCopyProgress report) {
        if (stop && *stop)
            throw CopyStopped();
        if (!progress)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [progress, startedAt, plannedTotal, report] {
                progress(startedAt + report.done, std::max(startedAt + report.total, plannedTotal));
            },
            Qt::QueuedConnection);
    };
    std::optional<FileCopy> copied;
    std::exception_ptr error;
    const std::function<void()> copyingIn = [&] {
        copied =
            fileSystem.copyIn(plan, item.url, landing.destination, landing.replacing, reporter);
    };
    co_await failureOf(*run.background, copyingIn, error);
    if (!self)
        co_return DropStep::gone;
    const FileLocation placed{machine, landing.destination};
    if (error || !copied) {
        const CopyEnd end = copyEnd(error);
        if (end.stopped)
            co_return DropStep::stop;
        if (end.replaced) {
            services_->entryRemoved(*end.replaced, placed, fileSystem);
            entryArrived(machine, landing.destination);
        }
        std::string reason = why(end.error, item.name, machine);
        if (end.replaced)
            reason += wentToTrash(item.name, *end.replaced);
        failItem(run, item, reason);
        co_return DropStep::stop;
    }
    if (copied->replaced)
        services_->entryRemoved(*copied->replaced, placed, fileSystem);
    entryArrived(machine, landing.destination);
    run.copiedBytes += plan ? plan->bytes : 0;
    co_return DropStep::next;
}

QCoro::Task<FileOperations::DropStep> FileOperations::moveItem(DropRun &run, const DropItem &item,
                                                               const DropLanding &landing) {
    QPointer<FileOperations> self(this);
    const std::string trashClause = landing.removed ? wentToTrash(item.name, *landing.removed) : "";
    std::function<CorvaneError(const std::string &)> moveFailure =
        [url = item.url, trashClause, beforeIt = item.beforeIt](const std::string &reason) {
            return CorvaneError::fileNotMoved(url, reason + trashClause + beforeIt);
        };
    const FileLocation entry{std::nullopt, item.source};
    const FileLocation destination{std::nullopt, landing.destination};
    const bool moved = co_await moveEntry(entry, destination, std::move(moveFailure));
    if (!self)
        co_return DropStep::gone;
    if (!moved)
        co_return DropStep::stop;
    entryArrived(run.folder.machine, landing.destination);
    co_return DropStep::next;
}

void FileOperations::setCopies(std::vector<Copying> copies) {
    assign(copies_, std::move(copies), &FileOperations::copiesChanged);
}

} // namespace corvane::ui
