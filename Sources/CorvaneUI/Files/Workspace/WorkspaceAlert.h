#pragma once

#include "CorvaneUI/Files/Buffers/SaveAnswers.h"

#include "model/CorvaneError.h"
#include "model/FileLocation.h"
#include "model/MachineID.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane::ui {

class EditorBuffer;

// A drop whose names clash with items in the target folder.
struct DropClash {
    std::vector<std::filesystem::path> sources;
    FileLocation folder;
    bool copying = false;
    std::vector<std::string> taken;
    // Names of the open files concerned with unsaved edits, sorted.
    std::vector<std::string> unsaved;
    // For a folder on another computer; "its computer" when it has no name.
    std::optional<std::string> machineName;
    bool operator==(const DropClash &) const = default;
    // The one taken name in curly quotes, else the count and " items".
    std::string subject() const;
};
enum class DropChoice { replace, keepBoth };

// What the user asked to move to the Trash.
struct Removal {
    // All on one computer.
    std::vector<FileLocation> entries;
    std::vector<std::string> unsaved;
    std::optional<MachineID> machine;
    std::optional<std::string> machineName;
    bool operator==(const Removal &) const = default;
};

// The question or failure a file workspace is showing: its editor tabs ask before edits go, its
// file operations ask for names and before replacing or removing. One at a time.
struct WorkspaceAlert {
    struct CloseUnsaved {
        std::shared_ptr<EditorBuffer> buffer;
    };
    struct Overwrite {
        std::shared_ptr<EditorBuffer> buffer;
        bool thenClose = false;
        SaveAnswers answers;
    };
    struct SplitHardLink {
        std::shared_ptr<EditorBuffer> buffer;
        std::int64_t linkCount = 0;
        bool thenClose = false;
        SaveAnswers answers;
    };
    struct DropAccessList {
        std::shared_ptr<EditorBuffer> buffer;
        bool thenClose = false;
        SaveAnswers answers;
    };
    struct Failed {
        CorvaneError error;
    };
    struct FailedOnMachine {
        CorvaneError error;
        std::optional<std::string> recovery;
    };
    struct NewFile {
        FileLocation folder;
    };
    struct NewFolder {
        FileLocation folder;
    };
    struct Remove {
        Removal removal;
    };
    struct ReplaceOnDrop {
        DropClash clash;
    };
    std::variant<CloseUnsaved, Overwrite, SplitHardLink, DropAccessList, Failed, FailedOnMachine,
                 NewFile, NewFolder, Remove, ReplaceOnDrop>
        value;

    // A kind word and the subject, so that two questions of one kind tell apart.
    std::string id() const;
};

} // namespace corvane::ui
