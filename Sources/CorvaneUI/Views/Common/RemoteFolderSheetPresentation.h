#pragma once

#include <optional>
#include <string>

namespace corvane::ui {

class RemoteFolderModel;

// What the remote folder sheet shows for its model's state: the texts, the mark beside the
// path field and which buttons are enabled. Pure, so the sheet's rules are tested without
// widgets.
struct RemoteFolderSheetPresentation {
    enum class Mark { empty, progress, found, notChecked, notFound };

    std::string title;
    std::optional<std::string> prompt;
    Mark mark = Mark::empty;
    // What a screen reader says for the mark; empty for the spinner and the empty column.
    std::string markLabel;
    // The model's warning; when none, `hint` shows instead.
    std::optional<std::string> message;
    std::string hint;
    bool showsMakeFolder = false;
    bool makeFolderEnabled = false;
    std::string makeFolderHelp;
    std::string confirm;
    // The folder the computer confirmed, as it reported it; the confirm button passes this, not
    // the typed text, and is enabled exactly while there is one.
    std::optional<std::string> chosen;

    static RemoteFolderSheetPresentation present(const RemoteFolderModel &model,
                                                 const std::string &confirm,
                                                 const std::optional<std::string> &prompt);

    bool operator==(const RemoteFolderSheetPresentation &) const = default;
};

} // namespace corvane::ui
