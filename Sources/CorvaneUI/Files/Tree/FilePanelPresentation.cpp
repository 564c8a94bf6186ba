/*
 * Words the notice rows of the file tree and the line shown when its folder is not watched,
 * leaving most sentences to MachineWording. It keeps no state: the same input gives the same text.
 */
#include "CorvaneUI/Files/Tree/FilePanelPresentation.h"

#include <type_traits>

namespace corvane::ui {

std::string FilePanelPresentation::noticeText(const FileNotice::Kind &kind,
                                              const std::string &computer,
                                              const MachineWording::State &state) {
    const std::string name = computer.empty() ? "another computer" : computer;
    return std::visit(
        [&](const auto &value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            // The kind is picked at compile time. TooManyTerminals is handled by the final else,
            // so a kind added to the variant without a branch of its own would get that text too.
            if constexpr (std::is_same_v<T, FileNotice::CantBeRead>)
                return MachineWording::folderCantBeRead(value.text, name);
            else if constexpr (std::is_same_v<T, FileNotice::NamesCantBeShown>)
                return MachineWording::namesCantBeShown(static_cast<int>(value.count));
            else if constexpr (std::is_same_v<T, FileNotice::ListingNotice>)
                return value.text;
            else if constexpr (std::is_same_v<T, FileNotice::UnreadWhileAway>)
                return MachineWording::cantBeReadWhileAway(name, state);
            else
                return MachineWording::tooManyTerminals(name);
        },
        kind);
}

std::string FilePanelPresentation::unwatchedNotice(const std::string &reason) {
    return "Changes on disk show when the panel is refreshed: " + reason + ".";
}

} // namespace corvane::ui
