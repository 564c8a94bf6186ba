/*
 * Keeps the switcher's state and answers for the selection, the folder scope and path completion,
 * while the searches run in coroutines that write back through the setters here. start() drops the
 * lists and caches of the previous opening and schedules the first search; stop() cancels what
 * runs. One selection index goes through folders, then pages, then sessions, so finding a row
 * means subtracting the lists before its own. Entering or leaving a folder replaces the page read,
 * because pages are read per scope.
 */
#include "CorvaneUI/Switcher/SessionSwitcherModel.h"

#include "CorvaneUI/Presentation/MachineWording.h"

#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/Files/RememberedSubfolders.h"

namespace corvane::ui {

SessionSwitcherModel::SessionSwitcherModel(Services services, int limit, Duration debounce,
                                           std::filesystem::path home, QObject *parent)
    : ObservableObject(parent), services_(services), limit_(limit), debounce_(debounce),
      home_(std::move(home)), searching_(this), resolving_(this) {
    // resolvePath dereferences these reads, so they must exist even if a path is typed before the
    // first start().
    openingReads_ = freshReads();
}

SessionSwitcherModel::~SessionSwitcherModel() = default;

namespace {

// Without a reader of its own a typed path is completed from the known folders alone.
class NoSubfolders final : public core::SubfolderReading {
public:
    std::optional<core::FolderEntries> entries(const std::filesystem::path &) override {
        return std::nullopt;
    }
};

} // namespace

std::shared_ptr<core::RememberedSubfolders> SessionSwitcherModel::freshReads() const {
    std::shared_ptr<core::SubfolderReading> reader;
    if (services_.subfolders)
        // The reader outlives every window; the cache only borrows it.
        reader.reset(services_.subfolders, [](core::SubfolderReading *) {});
    else
        reader = std::make_shared<NoSubfolders>();
    return std::make_shared<core::RememberedSubfolders>(std::move(reader));
}

// --- Opening ---

void SessionSwitcherModel::start() {
    setFolder(std::nullopt);
    setFolders({});
    setArtifacts({});
    setResults({});
    setIsLoadingList(true);
    setNotice(std::nullopt);
    queryOutsideFolder_.clear();
    highlightOnArrival_.reset();
    // A read still running from an earlier opening finishes unheard.
    folderRead_.reset();
    folderCache_.reset();
    openingReads_ = freshReads();
    // Returns at once while folderRead_ is set, so the old read has to be dropped first;
    // readArtifacts below works alike.
    readFolders();
    setArtifacts({});
    artifactRead_.reset();
    artifactCache_.reset();
    readArtifacts();
    // The query is not cleared: text left in it is searched again at once, without the debounce.
    scheduleSearch(true, true);
}

void SessionSwitcherModel::stop() {
    searching_.cancel();
    searchRun_.reset();
    resolving_.cancel();
    pathRun_.reset();
    // A cancelled run returns before it would clear these flags, so they are cleared here.
    setIsSearching(false);
    setIsResolvingPath(false);
    setIsPath(false);
}

// --- Properties ---

void SessionSwitcherModel::setNotice(std::optional<std::string> notice) {
    assign(notice_, std::move(notice), &SessionSwitcherModel::noticeChanged);
}

void SessionSwitcherModel::setSelection(int selection) {
    assign(selection_, selection, &SessionSwitcherModel::selectionChanged);
}

void SessionSwitcherModel::setQuery(std::string query) {
    // The same text schedules nothing, so callers that need a new search for another reason call
    // scheduleSearch themselves.
    if (query == query_)
        return;
    query_ = std::move(query);
    Q_EMIT queryChanged();
    setNotice(std::nullopt);
    scheduleSearch(false, true);
}

void SessionSwitcherModel::setMachineHomes(std::map<MachineID, std::string> homes) {
    // readFolders copies this map when it starts a read, so homes set later count from the next
    // read on.
    machineHomes_ = std::move(homes);
}

void SessionSwitcherModel::setFolders(std::vector<core::FolderChoice> folders) {
    assign(folders_, std::move(folders), &SessionSwitcherModel::foldersChanged);
}

void SessionSwitcherModel::setArtifacts(std::vector<ArtifactHit> artifacts) {
    assign(artifacts_, std::move(artifacts), &SessionSwitcherModel::artifactsChanged);
}

void SessionSwitcherModel::setResults(std::vector<SearchHit> results) {
    assign(results_, std::move(results), &SessionSwitcherModel::resultsChanged);
}

void SessionSwitcherModel::setFolder(std::optional<ProjectRef> folder) {
    assign(folder_, std::move(folder), &SessionSwitcherModel::folderChanged);
}

void SessionSwitcherModel::setIsResolvingPath(bool value) {
    assign(isResolvingPath_, value, &SessionSwitcherModel::isResolvingPathChanged);
}

void SessionSwitcherModel::setIsPath(bool value) {
    assign(isPath_, value, &SessionSwitcherModel::isPathChanged);
}

void SessionSwitcherModel::setIsSearching(bool value) {
    assign(isSearching_, value, &SessionSwitcherModel::isSearchingChanged);
}

void SessionSwitcherModel::setIsLoadingList(bool value) {
    assign(isLoadingList_, value, &SessionSwitcherModel::isLoadingListChanged);
}

void SessionSwitcherModel::setFailure(std::optional<CorvaneError> failure) {
    assign(failure_, std::move(failure), &SessionSwitcherModel::failureChanged);
}

// --- Selection ---

int SessionSwitcherModel::count() const {
    return static_cast<int>(folders_.size() + artifacts_.size() + results_.size());
}

void SessionSwitcherModel::selectNext() {
    const int rows = count();
    if (rows < 1)
        return;
    // In C++ the remainder of a negative number is not positive, so rows is added before the last
    // division. With 3 rows, 2 gives (2 + 3 + 1) % 3 = 0, and -1 also gives 0.
    setSelection(((selection_ % rows) + rows + 1) % rows);
    // Tells applyChoices that the user chose a row, which it then follows through a change of the
    // folder rows.
    selectionMoved_ = true;
}

void SessionSwitcherModel::selectPrevious() {
    const int rows = count();
    if (rows < 1)
        return;
    // With 3 rows, 0 gives (0 + 3 + 3 - 1) % 3 = 2, the last row.
    setSelection(((selection_ % rows) + rows + rows - 1) % rows);
    selectionMoved_ = true;
}

std::optional<core::FolderChoice> SessionSwitcherModel::selectedChoice() const {
    const auto &rows = folders();
    const int index = selection();
    if (index < 0 || index >= static_cast<int>(rows.size()))
        return std::nullopt;
    return rows[static_cast<std::size_t>(index)];
}

std::optional<ArtifactHit> SessionSwitcherModel::selectedArtifact() const {
    const auto &rows = artifacts();
    const int index = selection() - static_cast<int>(folders().size());
    if (index < 0 || index >= static_cast<int>(rows.size()))
        return std::nullopt;
    return rows[static_cast<std::size_t>(index)];
}

std::optional<SessionSummary> SessionSwitcherModel::selectedSession() const {
    const auto &rows = results();
    // With 2 folders and 3 pages, selection 5 is session 0, while 4 gives -1 and so no session.
    const int index =
        selection() - static_cast<int>(folders().size()) - static_cast<int>(artifacts().size());
    if (index < 0 || index >= static_cast<int>(rows.size()))
        return std::nullopt;
    return rows[static_cast<std::size_t>(index)].summary;
}

std::optional<core::FolderHit> SessionSwitcherModel::selectedFolder() const {
    auto choice = selectedChoice();
    if (!choice || choice->kind() != core::FolderChoice::Kind::sessions)
        return std::nullopt;
    return choice->hit();
}

std::optional<ProjectRef> SessionSwitcherModel::folderInView() const {
    if (folder())
        return folder();
    if (auto hit = selectedFolder())
        return hit->project;
    return std::nullopt;
}

// --- Folder scope ---

void SessionSwitcherModel::enter(const ProjectRef &folder) {
    // Saved before setQuery empties the query below, for leaveFolder to put back.
    queryOutsideFolder_ = query_;
    setFolder(folder);
    setFolders({});
    setArtifacts({});
    artifactRead_.reset();
    artifactCache_.reset();
    // Takes its scope from folder_, so it must come after setFolder and after the old read is
    // dropped.
    readArtifacts();
    setResults({});
    setIsLoadingList(true);
    highlightOnArrival_.reset();
    setQuery(std::string());
    // setQuery schedules a debounced search, or none if the query was empty already; this call
    // replaces it with an immediate one.
    scheduleSearch(true, true);
}

void SessionSwitcherModel::leaveFolder() {
    if (!folder_)
        return;
    const ProjectRef left = *folder_;
    setFolder(std::nullopt);
    setArtifacts({});
    artifactRead_.reset();
    artifactCache_.reset();
    readArtifacts();
    setQuery(queryOutsideFolder_);
    queryOutsideFolder_.clear();
    // Set before the last search is scheduled, since cached candidates can list the folder within
    // that very call.
    highlightOnArrival_ = left.key();
    scheduleSearch(true, true);
}

// Selects the folder just left if it is among the rows. If it is not, the key stays set, so that a
// later arrival can try again until applySearch or applyChoices drops it.
void SessionSwitcherModel::highlightFolderLeft() {
    if (!highlightOnArrival_)
        return;
    const std::string wanted = highlightOnArrival_->rawValue();
    for (std::size_t i = 0; i < folders_.size(); ++i) {
        const core::FolderChoice &choice = folders_[i];
        if (choice.kind() != core::FolderChoice::Kind::sessions || !choice.hit())
            continue;
        if (choice.hit()->project.key().rawValue() != wanted)
            continue;
        highlightOnArrival_.reset();
        setSelection(static_cast<int>(i));
        return;
    }
}

void SessionSwitcherModel::keepSelectionInRange() {
    const int rows = count();
    // With 5 rows a selection of 7 becomes 4; with no rows it becomes 0.
    setSelection(rows == 0 ? 0 : std::min(selection_, rows - 1));
}

// --- Typed paths ---

std::optional<std::string> SessionSwitcherModel::completion() const {
    auto choice = selectedChoice();
    if (!choice)
        return std::nullopt;
    std::optional<std::filesystem::path> url;
    switch (choice->kind()) {
    case core::FolderChoice::Kind::sessions:
        // A path on the choice wins; otherwise the project's path serves only if the project names
        // no machine.
        if (choice->path())
            url = choice->path();
        else if (choice->hit() && !choice->hit()->project.machine)
            url = choice->hit()->project.path;
        break;
    case core::FolderChoice::Kind::noSessions:
        url = choice->path();
        break;
    case core::FolderChoice::Kind::create:
        break;
    }
    if (!url)
        return std::nullopt;
    std::string text =
        MachineWording::abbreviated(core::FilePaths::key(*url), core::FilePaths::key(home_));
    // The root already ends in a slash; any other folder gets one, so that typing can go on inside
    // it.
    if (text != "/")
        text += "/";
    return text;
}

bool SessionSwitcherModel::complete() {
    auto text = completion();
    if (!text || *text == query_)
        return false;
    setQuery(std::move(*text));
    return true;
}

bool SessionSwitcherModel::isPathPending() const {
    return isPath_ && (isResolvingPath_ || isSearching_);
}

QCoro::Task<> SessionSwitcherModel::pathSettled() {
    QPointer<SessionSwitcherModel> self(this);
    // Waits for the resolution first, then for the search, and looks up the run anew each round,
    // so a path typed meanwhile is waited for too.
    while (self && self->isPathPending()) {
        std::shared_ptr<TaskRun> run = self->isResolvingPath_ ? self->pathRun_ : self->searchRun_;
        if (!run)
            co_return;
        co_await TaskRun::finishedOf(run);
        if (!self)
            co_return;
        const auto &now = self->isResolvingPath_ ? self->pathRun_ : self->searchRun_;
        // A pending path whose task ended without settling would spin here for ever.
        if (self->isPathPending() && now == run)
            co_return;
    }
}

} // namespace corvane::ui
