/*
 * Computes everything the sheet displays from the model in one pass, with no widgets and nothing
 * kept between calls. The model's state is first reduced to a single mark, and the mark's label is
 * worded from that result, so the icon and its spoken text cannot disagree. The other fields are
 * copied from the model and the arguments or built around the machine's name.
 */
#include "CorvaneUI/Views/Common/RemoteFolderSheetPresentation.h"

#include "CorvaneUI/Machines/RemoteFolderModel.h"

namespace corvane::ui {

namespace {

using Mark = RemoteFolderSheetPresentation::Mark;

Mark markOf(const RemoteFolderModel &model) {
    // Making a folder outranks the last answer: after "not found", the spinner shows while the
    // folder is made, not the cross.
    if (model.isMaking())
        return Mark::progress;
    const auto &answer = model.answer().value;
    if (std::holds_alternative<RemoteFolderModel::Answer::Checking>(answer))
        return Mark::progress;
    // Answers are nested: the outer variant separates a check under way from a computer's answer,
    // and the inner one says what that answer was. An outer value that is neither gives an empty
    // mark.
    const auto *found = std::get_if<core::RemoteFolderAnswer>(&answer);
    if (!found)
        return Mark::empty;
    if (std::holds_alternative<core::RemoteFolderAnswer::Exists>(found->value))
        return Mark::found;
    // Unknown is kept apart from not found, because a computer that did not answer has not said
    // the folder is missing.
    if (std::holds_alternative<core::RemoteFolderAnswer::Unknown>(found->value))
        return Mark::notChecked;
    return Mark::notFound;
}

std::string labelOf(Mark mark, const std::string &machineName) {
    switch (mark) {
    case Mark::found:
        return "Found";
    case Mark::notChecked:
        return "Not checked: " + machineName + " didn't answer";
    case Mark::notFound:
        return "Not found";
    case Mark::progress:
    case Mark::empty:
        break;
    }
    return {};
}

} // namespace

RemoteFolderSheetPresentation
RemoteFolderSheetPresentation::present(const RemoteFolderModel &model, const std::string &confirm,
                                       const std::optional<std::string> &prompt) {
    const std::string &name = model.machineName();
    RemoteFolderSheetPresentation shown;
    shown.title = "Folder on " + name;
    shown.prompt = prompt;
    shown.mark = markOf(model);
    shown.markLabel = labelOf(shown.mark, name);
    shown.message = model.message();
    shown.hint = "A path on " + name + ". ~ is its home folder.";
    shown.showsMakeFolder = model.makesFolders();
    shown.makeFolderEnabled = model.folderToMake().has_value();
    shown.makeFolderHelp =
        "Makes the folder typed above on " + name + ", and any folder missing above it";
    shown.confirm = confirm;
    shown.chosen = model.chosen();
    return shown;
}

} // namespace corvane::ui
