#pragma once

#include <QCoro/QCoroTask>

#include <filesystem>
#include <optional>
#include <string>

class QWidget;

namespace corvane::ui::FolderChooser {

// Asks for one folder on this computer in a modal dialog whose default button reads `prompt`;
// none when the user cancelled. Never a file, never more than one folder.
QCoro::Task<std::optional<std::filesystem::path>> choose(QWidget *parent, std::string prompt,
                                                         bool makesFolders);

// Asks for one file in Qt's own dialog, hidden files shown, starting in `startIn` when given;
// its default button reads `prompt` and `message` says what is asked. None when cancelled.
QCoro::Task<std::optional<std::filesystem::path>>
chooseFile(QWidget *parent, std::string prompt, std::string message,
           std::optional<std::filesystem::path> startIn);

} // namespace corvane::ui::FolderChooser
