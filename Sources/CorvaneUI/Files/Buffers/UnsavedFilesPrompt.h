#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// The question asked at quit about editor files with unsaved edits, as a plain value: title,
// body and buttons in order; Return presses the first that keeps the edits (never "Don’t Save").
struct UnsavedFilesPrompt {
    enum class Choice { saveAll, discard, cancel };

    struct Button {
        std::string title;
        Choice choice;
        bool operator==(const Button &) const = default;
    };

    struct File {
        std::string name;
        std::string displayName;
        std::optional<std::string> machine;
        std::optional<std::string> cantBeSaved;
        std::optional<std::string> cantBeSavedSentence;

        File(std::string displayName, std::optional<std::string> machine = std::nullopt,
             std::optional<std::string> cantBeSaved = std::nullopt,
             std::optional<std::string> cantBeSavedSentence = std::nullopt);
        bool canBeSaved() const { return !cantBeSaved; }
    };

    std::string title;
    std::string body;
    std::vector<Button> buttons;

    bool operator==(const UnsavedFilesPrompt &) const = default;

    static std::optional<UnsavedFilesPrompt> make(const std::vector<File> &files);
    static std::optional<UnsavedFilesPrompt> make(const std::vector<std::string> &names);
};

} // namespace corvane::ui
