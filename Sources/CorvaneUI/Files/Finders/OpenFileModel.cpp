/*
 * Runs two cancellable jobs for the finder: listing a root and ranking its paths against the
 * query. Each job works off the main thread on its own copies and, once back, checks that the
 * model still exists and its token is alive before changing anything. A finished listing starts a
 * ranking, as does a changed query or recent list, and a new ranking replaces the one before. The
 * candidates sit behind a shared pointer to const, so a worker can go on reading a list that the
 * model has already replaced.
 */
#include "CorvaneUI/Files/Finders/OpenFileModel.h"

#include "CorvaneUI/Presentation/MachineWording.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"

#include <filesystem>
#include <unordered_set>

namespace corvane::ui {

namespace {

// Only spaces and tabs count: the ranker leaves out the same blanks.
bool isBlankQuery(std::string_view query) {
    // An empty query counts as blank too, since the search finds nothing in it; a newline does
    // not.
    return query.find_first_not_of(" \t") == std::string_view::npos;
}

} // namespace

OpenFileModel::OpenFileModel(Background *background, QObject *parent)
    : ObservableObject(parent), background_(background) {}

OpenFileModel::~OpenFileModel() {
    stop();
}

void OpenFileModel::setQuery(std::string query) {
    if (assign(query_, std::move(query), &OpenFileModel::queryChanged))
        rank();
}

void OpenFileModel::setSelection(int selection) {
    assign(selection_, selection, &OpenFileModel::selectionChanged);
}

void OpenFileModel::load(const FileLocation &root, FileSystem fileSystem, bool showsHidden,
                         std::vector<std::string> unsaved, std::vector<std::string> recent,
                         std::optional<std::string> machineName) {
    const FileKey key{root.machine, core::FilePathText::trimmed(root.path)};
    // The trimmed path makes "/src" and "/src/" the same root, so loading with the other spelling
    // keeps the query, rows and files.
    if (root_ != key) {
        assign(root_, std::optional<FileKey>(key), &OpenFileModel::rootChanged);
        rootLocation_ = root;
        candidates_ = std::make_shared<const std::vector<Candidate>>();
        assign(results_, std::vector<Result>{}, &OpenFileModel::resultsChanged);
        setQuery("");
    }
    assign(unsaved_, std::move(unsaved), &OpenFileModel::unsavedChanged);
    assign(recent_, std::move(recent), &OpenFileModel::recentChanged);
    // Brings the new unsaved and recent files into the rows before the listing arrives. If
    // clearing the query has just started a ranking with the older lists, this one replaces it.
    rank();

    // An earlier listing is cancelled even when no new one can start below, so its late answer
    // cannot replace the state set here.
    loading_.cancel();
    assign(isLoading_, true, &OpenFileModel::isLoadingChanged);
    if (!background_ || !fileSystem)
        return;
    detach(listing(this, loading_.begin(), background_, key, std::move(fileSystem), showsHidden,
                   std::move(machineName)),
           "listing files for Open File");
}

void OpenFileModel::updateRecent(std::vector<std::string> recent) {
    if (assign(recent_, std::move(recent), &OpenFileModel::recentChanged))
        rank();
}

QCoro::Task<> OpenFileModel::listing(QPointer<OpenFileModel> self, Token token,
                                     Background *background, FileKey key, FileSystem fileSystem,
                                     bool showsHidden, std::optional<std::string> machineName) {
    // Preparing the candidates folds every path: that happens once, on the pool, with the list.
    auto work = [fileSystem, path = key.path, showsHidden] {
        core::ProjectFileListing listing = fileSystem->listProject(path, showsHidden);
        std::vector<Candidate> candidates;
        candidates.reserve(listing.paths.size());
        for (const std::string &listed : listing.paths)
            candidates.emplace_back(listed);
        return std::make_pair(std::move(listing), std::move(candidates));
    };
    auto [listing, candidates] = co_await offMain(*background, std::move(work));
    // While the work ran, the model may have been destroyed, the listing cancelled or the root
    // changed. The pointer has to be tested first because the last test reads through it.
    if (!self || !token.alive() || self->root_ != key)
        co_return;
    // An unreachable computer answers with nothing: the files it listed before stay.
    const bool kept =
        key.machine && listing.paths.empty() && !listing.isComplete && !self->candidates_->empty();
    // With 300 files held, an answer from another computer with no paths and marked incomplete
    // leaves the 300 in place. An empty answer marked complete does replace them, so a folder that
    // was really emptied shows no files.
    if (!kept)
        self->candidates_ = std::make_shared<const std::vector<Candidate>>(std::move(candidates));
    self->assign(self->isComplete_, listing.isComplete, &OpenFileModel::isCompleteChanged);
    std::optional<std::string> notice =
        machineName ? MachineWording::listingNotice(listing.notice, *machineName, kept)
                    : listing.notice;
    self->assign(self->notice_, std::move(notice), &OpenFileModel::noticeChanged);
    self->assign(self->isLoading_, false, &OpenFileModel::isLoadingChanged);
    // The rows shown still come from the earlier candidates and change only when this ranking
    // finishes.
    self->rank();
}

// Two steps are needed: cancelling the slot keeps a late result from being applied, while the stop
// request lets the worker give up early.
void OpenFileModel::cancelRanking() {
    ranking_.cancel();
    rankingWork_.request_stop();
}

void OpenFileModel::rank() {
    cancelRanking();
    if (!background_)
        return;
    // A stop source stays stopped once asked, so reusing the old one would make the new ranking
    // end as cancelled.
    rankingWork_ = std::stop_source();
    // Left empty for another computer, which makes ranked skip the test for deleted files.
    std::optional<std::string> localRoot;
    if (rootLocation_ && rootLocation_->isLocal())
        localRoot = rootLocation_->path;
    detach(ranking(this, ranking_.begin(), background_, query_, candidates_, unsaved_, recent_,
                   std::move(localRoot), rankingWork_.get_token()),
           "ranking files for Open File");
}

QCoro::Task<> OpenFileModel::ranking(QPointer<OpenFileModel> self, Token token,
                                     Background *background, std::string query,
                                     Candidates candidates, std::vector<std::string> unsaved,
                                     std::vector<std::string> recent,
                                     std::optional<std::string> localRoot, std::stop_token stop) {
    // Capturing by reference is enough because the parameters are copies held in the coroutine's
    // frame, which stays in place during the wait.
    auto work = [&] { return ranked(query, *candidates, unsaved, recent, localRoot, stop); };
    std::vector<Result> results = co_await offMain(*background, work);
    if (!self || !token.alive() || stop.stop_requested())
        co_return;
    self->assign(self->results_, std::move(results), &OpenFileModel::resultsChanged);
    // Every ranking that is applied puts the selection back on the first row, including one
    // started by a listing or by new recent files.
    self->setSelection(0);
}

std::vector<OpenFileModel::Result>
OpenFileModel::ranked(const std::string &query, const std::vector<Candidate> &all,
                      const std::vector<std::string> &unsaved,
                      const std::vector<std::string> &recent,
                      const std::optional<std::string> &localRoot, std::stop_token stop) {
    // With a real query only the listed candidates compete; the unsaved and recent lists play no
    // part.
    if (!isBlankQuery(query))
        return core::FileMatch::rank(query, all, limit, stop);
    // A recent file deleted since can still be told on this computer; another computer's
    // recent files are offered as they are.
    std::vector<std::string> existing;
    for (const std::string &path : recent) {
        // With an error code, exists returns false instead of throwing, so a path that cannot be
        // examined is left out like a deleted one.
        std::error_code error;
        if (!localRoot || std::filesystem::exists(std::filesystem::path(*localRoot) / path, error))
            existing.push_back(path);
    }
    // A full limit is requested although other rows come first. If 8 of the 50 rows are already
    // taken, at most 8 of 50 distinct paths repeat them, which leaves enough for the other 42.
    const std::vector<Result> rest = core::FileMatch::rank("", all, limit, stop);
    return unqueried(unsaved, existing, rest, limit);
}

std::vector<OpenFileModel::Result> OpenFileModel::unqueried(const std::vector<std::string> &unsaved,
                                                            const std::vector<std::string> &recent,
                                                            const std::vector<Result> &rest,
                                                            std::size_t limit) {
    std::vector<Result> rows;
    std::unordered_set<std::string> taken;
    // The first group to offer a path keeps it: unsaved a, recent b and a, and rest a and c give
    // the rows a, b, c. Once the limit is reached, further paths are ignored.
    auto take = [&](const std::string &path) {
        if (rows.size() < limit && taken.insert(path).second)
            rows.push_back(Result{path, 0, {}});
    };
    for (const std::string &path : unsaved)
        take(path);
    for (const std::string &path : recent)
        take(path);
    for (const Result &result : rest)
        take(result.path);
    return rows;
}

std::optional<std::vector<std::string>>
OpenFileModel::listedPaths(const FileLocation &location) const {
    // A change of root empties the candidates in load, so the former root's paths are not handed
    // out under the new key while its listing runs.
    if (!root_ || root_->machine != location.machine ||
        root_->path != core::FilePathText::trimmed(location.path) || candidates_->empty())
        return std::nullopt;
    std::vector<std::string> paths;
    paths.reserve(candidates_->size());
    for (const Candidate &candidate : *candidates_)
        paths.push_back(candidate.path);
    return paths;
}

std::optional<std::string> OpenFileModel::selectedPath() const {
    const auto &rows = results();
    const int at = selection();
    // setSelection accepts any number, and the rows can be empty while the selection is 0, so the
    // range is checked here.
    if (at < 0 || at >= static_cast<int>(rows.size()))
        return std::nullopt;
    return rows[static_cast<std::size_t>(at)].path;
}

void OpenFileModel::selectNext() {
    if (selection_ + 1 < static_cast<int>(results_.size()))
        setSelection(selection_ + 1);
}

void OpenFileModel::selectPrevious() {
    if (selection_ >= 1)
        setSelection(selection_ - 1);
}

void OpenFileModel::stop() {
    loading_.cancel();
    cancelRanking();
    // A cancelled listing returns before its own reset of this flag, so it has to be cleared here.
    assign(isLoading_, false, &OpenFileModel::isLoadingChanged);
}

} // namespace corvane::ui
