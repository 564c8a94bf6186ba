#pragma once

#include "model/CorvaneError.h"

#include <filesystem>
#include <functional>
#include <string>
#include <variant>

namespace corvane::ui {

// The one place links and files leave the application. Web and mail links go to the desktop's
// opener; files go to our editor; programs, scripts and desktop entries are only shown in the
// file manager, never started. Paths are passed as data, never through a shell.
class SystemOpener {
public:
    struct OpenExternally {
        std::string url;
        bool operator==(const OpenExternally &) const = default;
    };
    struct OpenInEditor {
        std::filesystem::path file;
        bool operator==(const OpenInEditor &) const = default;
    };
    struct Reveal {
        std::filesystem::path item;
        bool operator==(const Reveal &) const = default;
    };
    struct Refuse {
        bool operator==(const Refuse &) const = default;
    };
    using Action = std::variant<OpenExternally, OpenInEditor, Reveal, Refuse>;

    // What opening the link or path does. Decides from the scheme and, for local files, from
    // what the file is (a folder, executable, script or desktop entry is revealed).
    static Action decide(const std::string &link);

    // Set by the start-up: where files go to be edited.
    std::function<void(const std::filesystem::path &)> openInEditor;

    void open(const std::string &link) const;
    // Shows the item in the file manager: org.freedesktop.FileManager1, else its folder; false
    // when neither was taken.
    static bool reveal(const std::filesystem::path &item);
    // The one title of the menu items and buttons that ask for `reveal`.
    static constexpr const char *revealTitle = "Reveal in the File Manager";

    // What the user is told when the desktop took nothing of an item, wherever it was asked.
    static CorvaneError notOpened(const std::filesystem::path &item);
    static CorvaneError notRevealed(const std::filesystem::path &item);
};

} // namespace corvane::ui
