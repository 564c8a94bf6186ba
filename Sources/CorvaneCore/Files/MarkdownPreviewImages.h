#pragma once

#include "CorvaneCore/Files/MarkdownPreview.h"

#include "model/Bytes.h"
#include "model/FileStat.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace corvane::core {

class ProjectFileSystem;

// Finds and reads the image files a Markdown preview names, on this computer or through another
// computer's file system. Every image comes with the stamp of its file; its bytes come only when
// that stamp differs from the one the caller already holds an image for, so an unchanged image
// is never read or decoded twice. Web addresses are never fetched. Blocking: run off the main
// thread. Keys are the image sources exactly as written in the document.
struct MarkdownPreviewImages {
    MarkdownPreviewImages() = delete;

    // Larger files are never read; a file of exactly this size is.
    static constexpr std::int64_t sizeLimit = 20971520;

    struct File {
        FileStamp stamp;
        // None when the stamp equals the known one.
        std::optional<Bytes> data;
        bool operator==(const File &) const = default;
    };
    using Files = std::map<std::string, File>;
    using Known = std::map<std::string, FileStamp>;

    struct MachineLook {
        Files files;
        // The sources the computer answered for, with an image or with the knowledge that there
        // is none; a source in neither keeps what the caller had.
        std::set<std::string> answered;
        bool operator==(const MachineLook &) const = default;
    };

    // The file on this computer a source names, "." and ".." settled; none for web addresses,
    // other schemes, empty sources and relative sources without a folder.
    static std::optional<std::string> localPath(std::string_view source,
                                                const std::optional<std::string> &folder);
    // The preview's images on this computer; a source without a usable regular file (missing,
    // on an automount point, too large, unreadable) is absent. A file is read through one
    // descriptor and never beyond sizeLimit + 1 bytes, so a file that grows after its stat
    // cannot make the read unbounded.
    static Files read(const MarkdownPreview &preview, const std::optional<std::string> &folder,
                      const Known &known);
    // The same through another computer's file system, for a file whose folder there is given:
    // every image is asked for at once, each on a thread of its own. `fresh` sources are not
    // asked again. Never throws: a computer that cannot be asked leaves its sources unanswered,
    // any other failure (a refusal too) answers "no image".
    static MachineLook look(const MarkdownPreview &preview, const std::string &folder,
                            ProjectFileSystem &fileSystem, const Known &known,
                            const std::set<std::string> &fresh);
};

} // namespace corvane::core
