#pragma once

#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include <string>

namespace corvane::ui::FilePanelPresentation {

// What a notice row of a remote folder says; "another computer" stands in for a computer
// without a name.
std::string noticeText(const FileNotice::Kind &kind, const std::string &computer,
                       const MachineWording::State &state);

// The sentence shown above the tree when its folder's changes are not followed.
std::string unwatchedNotice(const std::string &reason);

} // namespace corvane::ui::FilePanelPresentation
