#include "CorvaneCore/Files/MarkdownPreviewImages.h"

#include "CorvaneCore/Files/Automounts.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"
#include "CorvaneCore/System/UniqueFd.h"

#include "model/ProjectFileError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace corvane::core {

namespace {

FileStamp stampOf(const struct stat &info) {
    return FileStamp{static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::int64_t>(info.st_size),
                     FileTime{static_cast<std::int64_t>(info.st_mtim.tv_sec),
                              static_cast<std::int32_t>(info.st_mtim.tv_nsec)}};
}

// Up to `limit` bytes from a descriptor; none on a read error.
std::optional<Bytes> readAtMost(int fd, std::int64_t limit) {
    Bytes data;
    data.reserve(static_cast<std::size_t>(std::min<std::int64_t>(limit, 1 << 20)));
    std::uint8_t chunk[65536];
    while (static_cast<std::int64_t>(data.size()) < limit) {
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(sizeof chunk, limit - static_cast<std::int64_t>(data.size())));
        const ssize_t got = ::read(fd, chunk, want);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        data.insert(data.end(), chunk, chunk + got);
    }
    return data;
}

std::optional<MarkdownPreviewImages::File> readLocal(const std::string &path,
                                                     const std::optional<FileStamp> &known) {
    const auto resolved = Automounts::resolved(path);
    if (!resolved)
        return std::nullopt;
    UniqueFd fd(::open(resolved->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > MarkdownPreviewImages::sizeLimit)
        return std::nullopt;
    const FileStamp stamp = stampOf(info);
    if (known && *known == stamp)
        return MarkdownPreviewImages::File{stamp, std::nullopt};
    // One byte more than the limit tells a file that grew past it since the stat.
    auto data = readAtMost(fd.get(), MarkdownPreviewImages::sizeLimit + 1);
    if (!data || data->empty() ||
        static_cast<std::int64_t>(data->size()) > MarkdownPreviewImages::sizeLimit)
        return std::nullopt;
    return MarkdownPreviewImages::File{stamp, std::move(data)};
}

std::optional<FileStamp> knownStamp(const MarkdownPreviewImages::Known &known,
                                    const std::string &source) {
    const auto found = known.find(source);
    return found == known.end() ? std::nullopt : std::optional(found->second);
}

// What one look at an image on another computer gave.
struct Looked {
    std::string source;
    std::optional<MarkdownPreviewImages::File> file;
    // Whether the computer answered for it, with an image or with the knowledge of none.
    bool answered = false;
};

// An image not asked for: the caller keeps what it holds.
Looked keptAsKnown(const std::string &source, const std::optional<FileStamp> &known) {
    Looked kept{source, std::nullopt, false};
    if (known)
        kept.file = MarkdownPreviewImages::File{*known, std::nullopt};
    return kept;
}

// One image through the computer's file system: a stat, and a read when the stamp changed.
// Never throws. A refusal (denied, failed, anything else) is the computer's answer that there
// is no image; only a computer that could not be asked keeps what the caller holds.
Looked lookAt(const std::string &source, const std::string &path, ProjectFileSystem &fileSystem,
              const std::optional<FileStamp> &known) {
    const Looked none{source, std::nullopt, true};
    try {
        const auto stat = fileSystem.stat(path);
        if (!stat || stat->kind != FileStat::Kind::regular ||
            stat->size > MarkdownPreviewImages::sizeLimit)
            return none;
        if (known && *known == stat->stamp())
            return {source, MarkdownPreviewImages::File{*known, std::nullopt}, true};
        auto reading = fileSystem.read(path, MarkdownPreviewImages::sizeLimit);
        if (!reading || !reading->isWhole || reading->stat.kind != FileStat::Kind::regular)
            return none;
        return {source,
                MarkdownPreviewImages::File{reading->stat.stamp(), std::move(reading->data)}, true};
    } catch (const ProjectFileError &error) {
        using Kind = ProjectFileError::Kind;
        const Kind kind = error.kind();
        if (kind == Kind::machineNotConnected || kind == Kind::machineUnreachable ||
            kind == Kind::tooManyChannels)
            return keptAsKnown(source, known);
        return none;
    } catch (const std::exception &) {
        return none;
    }
}

// `call(i)` for every i below `count`, each on a thread of its own and all at once, the calling
// thread taking the first: a preview of many images on another computer waits about as long as
// its slowest image, not for their sum. Returns once every call has returned; calls must not
// throw.
template <typename Call> void eachAtOnce(std::size_t count, const Call &call) {
    if (count == 0)
        return;
    std::vector<std::jthread> others;
    others.reserve(count - 1);
    for (std::size_t i = 1; i < count; ++i) {
        // A machine out of threads asks in turn here instead.
        try {
            others.emplace_back([&call, i] { call(i); });
        } catch (const std::system_error &) {
            call(i);
        }
    }
    call(0);
}

} // namespace

std::optional<std::string>
MarkdownPreviewImages::localPath(std::string_view source,
                                 const std::optional<std::string> &folder) {
    const auto path = MarkdownPreview::imageSourcePath(source);
    if (!path)
        return std::nullopt;
    if (path->starts_with('/'))
        return MarkdownPreview::lexicallySettled(*path);
    if (!folder)
        return std::nullopt;
    // Joined here: the path is decoded already and must not be decoded twice.
    return MarkdownPreview::lexicallySettled(*folder + "/" + *path);
}

MarkdownPreviewImages::Files MarkdownPreviewImages::read(const MarkdownPreview &preview,
                                                         const std::optional<std::string> &folder,
                                                         const Known &known) {
    Files files;
    for (const std::string &source : preview.imageSources()) {
        const auto path = localPath(source, folder);
        if (!path)
            continue;
        if (auto file = readLocal(*path, knownStamp(known, source)))
            files.emplace(source, std::move(*file));
    }
    return files;
}

MarkdownPreviewImages::MachineLook MarkdownPreviewImages::look(const MarkdownPreview &preview,
                                                               const std::string &folder,
                                                               ProjectFileSystem &fileSystem,
                                                               const Known &known,
                                                               const std::set<std::string> &fresh) {
    std::vector<Looked> looked;
    // Each source asked for, with its path there.
    std::vector<std::pair<std::string, std::string>> asked;
    for (const std::string &source : preview.imageSources()) {
        auto path = MarkdownPreview::machineImagePath(source, folder);
        if (!path)
            continue;
        if (fresh.contains(source))
            looked.push_back(keptAsKnown(source, knownStamp(known, source)));
        else
            asked.emplace_back(source, std::move(*path));
    }
    std::vector<Looked> answers(asked.size());
    eachAtOnce(asked.size(), [&](std::size_t i) {
        const auto &[source, path] = asked[i];
        answers[i] = lookAt(source, path, fileSystem, knownStamp(known, source));
    });
    MachineLook look;
    for (std::vector<Looked> *part : {&looked, &answers})
        for (Looked &one : *part) {
            if (one.file)
                look.files.emplace(one.source, std::move(*one.file));
            if (one.answered)
                look.answered.insert(one.source);
        }
    return look;
}

} // namespace corvane::core
