/*
 * Builds the list of unsaved files from the store's dirty buffers. `list` picks the buffers, `row`
 * places each one inside its project or under its whole path, and the sorted rows later join their
 * parts in `title`. A row shares ownership of its buffer, so its id stays readable even if the
 * store lets the buffer go.
 */
#include "CorvaneUI/Files/Buffers/UnsavedFileRows.h"

#include "CorvaneUI/Files/Buffers/BufferStore.h"
#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include "CorvaneCore/Files/BrowserOrder.h"
#include "CorvaneCore/Files/FilePathText.h"

#include <algorithm>

namespace corvane::ui {

namespace {

using core::FilePathText;

std::string withoutHome(const std::string &path, const std::string &home) {
    const std::string root = FilePathText::trimmed(home);
    // An empty home would match every absolute path: "/etc/hosts" would come out as "~/etc/hosts".
    if (root.empty() || root == "/")
        return path;
    if (path == root)
        return "~";
    // The slash keeps lookalike folders out: with home "/home/me", "/home/me/x" becomes "~/x" but
    // "/home/me2/x" stays whole.
    if (path.starts_with(root + "/"))
        return "~" + path.substr(root.size());
    return path;
}

UnsavedFile row(const std::shared_ptr<EditorBuffer> &buffer,
                const std::function<std::optional<std::string>(const MachineID &)> &machineName,
                const std::string &home) {
    const std::optional<FileLocation> &project = buffer->project();
    if (const std::optional<MachineID> &machine = buffer->machine()) {
        std::optional<std::string> name = machineName ? machineName(*machine) : std::nullopt;
        const std::string computer = name.value_or("its computer");
        const std::string path = buffer->location().path;
        // The same path can exist on two computers, so the project counts only when it is on the
        // file's own. An empty relative path would leave the row without a name, so the whole path
        // is shown then.
        if (project && project->machine == machine)
            if (auto relative = FilePathText::relative(path, project->path);
                relative && !relative->empty())
                return {buffer, FilePathText::name(project->path), *relative, computer};
        return {buffer, std::nullopt, path, computer};
    }
    const std::string path = buffer->url().lexically_normal().string();
    if (project && project->isLocal()) {
        const std::string folder = std::filesystem::path(project->path).lexically_normal().string();
        // lexically_normal keeps a slash at the end of a folder, so it is trimmed before the name
        // is taken.
        if (auto relative = FilePathText::relative(path, folder); relative && !relative->empty())
            return {buffer, FilePathText::name(FilePathText::trimmed(folder)), *relative,
                    std::nullopt};
    }
    return {buffer, std::nullopt, withoutHome(path, home), std::nullopt};
}

} // namespace

FileKey UnsavedFile::id() const {
    return buffer->id();
}

std::string UnsavedFile::title() const {
    std::string text = project ? *project + " \u00B7 " + path : path;
    return machine ? MachineWording::unsavedFile(text, *machine) : text;
}

std::vector<UnsavedFile>
UnsavedFile::list(const BufferStore &store,
                  const std::function<std::optional<std::string>(const MachineID &)> &machineName,
                  const std::string &home) {
    std::vector<UnsavedFile> rows;
    for (const auto &[key, buffer] : store.buffers())
        if (buffer->isDirty())
            rows.push_back(row(buffer, machineName, home));
    // A missing project compares as an empty name. The computer is not compared, so the same
    // project and path on two computers tie and keep the store's order.
    std::stable_sort(rows.begin(), rows.end(), [](const UnsavedFile &a, const UnsavedFile &b) {
        if (const int order = core::browserCompare(a.project.value_or(""), b.project.value_or(""));
            order != 0)
            return order < 0;
        return core::browserCompare(a.path, b.path) < 0;
    });
    return rows;
}

} // namespace corvane::ui
