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
    MachineLook look;
    for (const std::string &source : preview.imageSources()) {
        const auto path = MarkdownPreview::machineImagePath(source, folder);
        if (!path)
            continue;
        const std::optional<FileStamp> stamp = knownStamp(known, source);
        auto keepKnown = [&] {
            if (stamp)
                look.files.emplace(source, File{*stamp, std::nullopt});
        };
        if (fresh.contains(source)) {
            keepKnown();
            continue;
        }
        try {
            const auto stat = fileSystem.stat(*path);
            look.answered.insert(source);
            if (!stat || stat->kind != FileStat::Kind::regular || stat->size > sizeLimit)
                continue;
            if (stamp && *stamp == stat->stamp()) {
                look.files.emplace(source, File{*stamp, std::nullopt});
                continue;
            }
            auto reading = fileSystem.read(*path, sizeLimit);
            if (!reading || !reading->isWhole || reading->stat.kind != FileStat::Kind::regular)
                continue;
            look.files.emplace(source, File{reading->stat.stamp(), std::move(reading->data)});
        } catch (const ProjectFileError &error) {
            using Kind = ProjectFileError::Kind;
            const Kind kind = error.kind();
            if (kind == Kind::machineNotConnected || kind == Kind::machineUnreachable ||
                kind == Kind::tooManyChannels) {
                look.answered.erase(source);
                keepKnown();
            }
        } catch (const std::exception &) {
            look.answered.insert(source);
        }
    }
    return look;
}

} // namespace corvane::core
