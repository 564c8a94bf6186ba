#pragma once

#include <QCoro/QCoroTask>

#include <filesystem>
#include <optional>
#include <string>

class QWidget;

namespace corvane::ui::FolderChooser {

// Asks for one folder on this computer in a modal dialog titled `title` whose default button
// reads `prompt`, opened at the nearest existing folder of `near` (else the home); none when the
// user cancelled. Never a file, never more than one folder.
QCoro::Task<std::optional<std::filesystem::path>>
choose(QWidget *parent, std::string title, std::string prompt, bool makesFolders,
       std::optional<std::filesystem::path> near);

// Where a chooser asked near `folder` opens: the folder itself or its nearest parent that
// exists, else `home`.
std::filesystem::path startingFolder(const std::optional<std::filesystem::path> &folder,
                                     const std::filesystem::path &home);

// Asks for one file in Qt's own dialog, hidden files shown, starting in `startIn` when given;
// its default button reads `prompt` and `message` says what is asked. None when cancelled.
QCoro::Task<std::optional<std::filesystem::path>>
chooseFile(QWidget *parent, std::string prompt, std::string message,
           std::optional<std::filesystem::path> startIn);

} // namespace corvane::ui::FolderChooser
