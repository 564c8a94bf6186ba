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

} // namespace corvane::ui::FolderChooser
