#include "CorvaneUI/Files/WorkspaceFiles.h"

#include "CorvaneCore/Files/ProjectFileLister.h"

#include <algorithm>
#include <cctype>

namespace corvane::ui {

namespace {

// A file as the agent reads it in a prompt: relative to the working folder when inside it,
// quoted when it holds blanks, with "@" before it for the agent that takes file mentions so.
std::string mentionOf(const std::filesystem::path &file, const std::filesystem::path &folder,
                      ProviderID provider) {
    const std::filesystem::path path = file.lexically_normal();
    std::string text = path.string();
    const std::filesystem::path relative = path.lexically_relative(folder.lexically_normal());
    if (!relative.empty() && *relative.begin() != ".." && relative != ".")
        text = relative.string();
    if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }))
        text = "\"" + text + "\"";
    return provider == ProviderID::claudeCode ? "@" + text : text;
}

} // namespace

WorkspaceFiles::WorkspaceFiles(const core::ProjectFileLister *lister, Background *background,
                               QObject *parent)
    : ObservableObject(parent), lister_(lister), background_(background) {}

WorkspaceFiles::~WorkspaceFiles() {
    projectLookup_.cancel();
}

std::optional<std::filesystem::path> WorkspaceFiles::rootURL() const {
    const auto &root = rootLocation();
    if (!root || !root->isLocal())
        return std::nullopt;
    return std::filesystem::path(root->path);
}

void WorkspaceFiles::follow(const std::optional<std::filesystem::path> &root,
                            const std::optional<std::string> &problem) {
    std::optional<FileLocation> location;
    if (root)
        location = FileLocation{std::nullopt, root->string()};
    assign(rootLocation_, std::move(location), &WorkspaceFiles::rootLocationChanged);
    assign(problem_, problem, &WorkspaceFiles::problemChanged);
}

void WorkspaceFiles::setWantsEditorFocus(bool wants) {
    assign(wantsEditorFocus_, wants, &WorkspaceFiles::wantsEditorFocusChanged);
}

KeyboardWatch &WorkspaceFiles::keyboard() {
    if (!keyboard_) {
        QPointer<WorkspaceFiles> self(this);
        keyboard_ = std::make_unique<KeyboardWatch>([self](bool editorHolds) {
            if (self)
                self->assign(self->editorHoldsKeyboard_, editorHolds,
                             &WorkspaceFiles::editorHoldsKeyboardChanged);
        });
    }
    return *keyboard_;
}

bool WorkspaceFiles::mention(const std::vector<std::filesystem::path> &files) {
    if (files.empty() || !mentionTarget)
        return false;
    const std::optional<MentionTarget> target = mentionTarget();
    if (!target || !target->type)
        return false;
    std::string text;
    for (const auto &file : files)
        text += mentionOf(file, target->workingDirectory, target->provider) + " ";
    return target->type(text);
}

void WorkspaceFiles::ring() const {
    if (beep)
        beep();
}

bool WorkspaceFiles::go(const Destination &destination, const std::optional<MachineID> &) {
    if (std::holds_alternative<Destination::NothingThere>(destination.value) ||
        std::holds_alternative<Destination::Unhandled>(destination.value))
        return false;
    return carryOutside && carryOutside(destination);
}

QCoro::Task<std::vector<std::string>> WorkspaceFiles::projectFiles(std::string suffix,
                                                                   std::filesystem::path root) {
    return listProject(lister_, background_, std::move(suffix), std::move(root));
}

QCoro::Task<std::vector<std::string>>
WorkspaceFiles::listProject(const core::ProjectFileLister *lister, Background *background,
                            std::string suffix, std::filesystem::path root) {
    if (!lister || !background)
        co_return std::vector<std::string>{};
    // Hidden folders are listed too: a link may well point into one.
    auto list = [lister, root] { return lister->files(root, true); };
    core::ProjectFileListing listing;
    try {
        listing = co_await offMain(*background, std::move(list));
    } catch (const std::exception &) {
        co_return std::vector<std::string>{}; // an unlisted project holds nothing to open
    }
    co_return core::FileLink::paths(listing.paths, suffix);
}

void WorkspaceFiles::open(const FileLocation &file,
                          const std::optional<core::TextLocation> &location, bool focus) {
    openRequest_ = OpenRequest{file, location, focus};
}

void WorkspaceFiles::showFinder() {
    finderRequest_ = FinderRequest{};
}

void WorkspaceFiles::showFinder(const std::string &query,
                                const std::optional<core::TextLocation> &location) {
    finderRequest_ = FinderRequest{query, location};
}

} // namespace corvane::ui
