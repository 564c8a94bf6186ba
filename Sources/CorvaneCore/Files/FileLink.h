#pragma once

#include "CorvaneCore/Files/TextLocation.h"
#include "model/FolderListing.h"
#include "model/Url.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane::core {

// A file reference printed in a terminal: a path as written (relative, "~" or absolute) and an
// optional line and column. Also decides where a click on one leads.
struct FileLink {
    std::string path;
    std::optional<TextLocation> location;

    bool operator==(const FileLink &) const = default;

    // Nothing when the text is no file reference (also when it is a URL).
    static std::optional<FileLink> parse(std::string_view text);
    // Whether the text begins like a URL ("scheme://", or a known scheme and ":").
    static bool isURL(std::string_view text);
    // The text without surrounding quotes, unbalanced brackets and trailing punctuation.
    static std::string stripped(std::string_view text);
    // The word around a 0-based column of a terminal line given as cells (an empty cell for the
    // second half of a wide character).
    static std::optional<std::string> word(const std::vector<std::string> &cells, long column);
    static bool looksLikeFileName(std::string_view word);

    // The place on this computer, relative paths against the working directory.
    std::optional<std::filesystem::path>
    url(const std::optional<std::filesystem::path> &workingDirectory,
        const std::filesystem::path &home) const;
    // The path as a relative suffix to look for among a project's files.
    std::optional<std::string> projectSuffix() const;
    static std::vector<std::string> paths(const std::vector<std::string> &paths,
                                          std::string_view suffix);

    struct MachinePath {
        std::string path;
        std::optional<TextLocation> location;
        bool operator==(const MachinePath &) const = default;
    };
    // The absolute path a word names on another computer, by text alone.
    static std::optional<MachinePath>
    machinePath(std::string_view word, const std::optional<std::string> &workingDirectory,
                const std::string &home);

    // What a local path names. This computer has no application bundles or packages.
    enum class Kind {
        regularFile,
        executableFile,
        directory,
        application,
        package,
        other,
        missing
    };

    struct Destination {
        struct Editor {
            std::filesystem::path url;
            std::optional<TextLocation> location;
            bool operator==(const Editor &) const = default;
        };
        // Opened with the application the desktop uses for it.
        struct DefaultApp {
            std::filesystem::path url;
            bool operator==(const DefaultApp &) const = default;
        };
        // Shown selected in the file manager, never opened: it would run rather than show.
        struct Reveal {
            std::filesystem::path url;
            bool operator==(const Reveal &) const = default;
        };
        // A folder on another computer, shown in the file panel.
        struct RevealInPanel {
            std::string path;
            bool operator==(const RevealInPanel &) const = default;
        };
        struct CopyPath {
            std::string path;
            bool operator==(const CopyPath &) const = default;
        };
        // A web page, opened in the browser.
        struct Browser {
            Url url;
            bool operator==(const Browser &) const = default;
        };
        struct NothingThere {
            bool operator==(const NothingThere &) const = default;
        };
        struct Unhandled {
            bool operator==(const Unhandled &) const = default;
        };
        std::variant<Editor, DefaultApp, Reveal, RevealInPanel, CopyPath, Browser, NothingThere,
                     Unhandled>
            value;
        bool operator==(const Destination &) const = default;
    };

    static Kind kind(const std::filesystem::path &url);
    // Lexically, exact letter case.
    static bool isInside(const std::filesystem::path &url, const std::filesystem::path &folder);

    // The desktop id of the application that would open a path, absent when there is none.
    using Handler = std::function<std::optional<std::string>(const std::filesystem::path &)>;
    struct LocalFacts {
        Handler handler;
        std::function<Kind(const std::filesystem::path &)> kind = &FileLink::kind;
        std::function<std::filesystem::path(const std::filesystem::path &)> canonical;
        // Judges the file by its head alone: a log grown huge is not read whole.
        std::function<bool(const std::filesystem::path &)> isText;
    };
    static Destination destination(std::string_view text,
                                   const std::optional<std::filesystem::path> &workingDirectory,
                                   const std::optional<std::filesystem::path> &project,
                                   const std::filesystem::path &home, LocalFacts facts);
    static Destination destinationOnMachine(const std::string &path,
                                            const std::optional<TextLocation> &location,
                                            const std::optional<FilePeek> &peek,
                                            const std::optional<std::string> &project);
};

} // namespace corvane::core
