/*
 * Runs the switcher's searches, candidate reads and typed-path resolutions. scheduleSearch cancels
 * the previous run, updates folder and page rows from cached candidates where it can, and starts a
 * search coroutine plus, for a typed path, a resolution. Both hold the model through a QPointer
 * and test it and their token before they write back, so a replaced run changes nothing.
 * Candidates come from reads that concurrent callers share, and folderList and artifactList cache
 * a value only while its read is still the current one. Finished runs change the model through
 * applySearch, applyFailure and applyChoices.
 */
#include "CorvaneUI/Switcher/SessionSwitcherModel.h"

#include "CorvaneCore/Files/RememberedSubfolders.h"
#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "model/Log.h"
#include "model/SessionFilter.h"

#include <stop_token>

namespace corvane::ui {

namespace {

constexpr std::size_t shownFolderMatches = 4;
constexpr std::size_t shownArtifactMatches = 4;

// Text of whitespace alone gives an empty string, which scheduleSearch treats as a plain listing.
// For two spaces, "ab" and one more space, first is 2 and last is 3, so substr takes 2 characters.
std::string trimmed(const std::string &text) {
    const char *space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

SessionFilter listingFilter(std::optional<ProjectKey> project, std::optional<int> limit) {
    return SessionFilter(std::set<ProviderID>(allProviderIDs.begin(), allProviderIDs.end()),
                         std::move(project), std::nullopt, false, false, false, false, false,
                         SessionFilter::Sort::lastActivity, false, limit);
}

std::vector<SearchHit> listedAsHits(std::vector<SessionSummary> sessions, SearchHit::Match match) {
    std::vector<SearchHit> hits;
    hits.reserve(sessions.size());
    for (SessionSummary &summary : sessions)
        hits.push_back(SearchHit{std::move(summary), match, std::nullopt, {}, 0});
    return hits;
}

std::vector<core::FolderChoice> asChoices(const std::vector<core::FolderHit> &hits) {
    std::vector<core::FolderChoice> choices;
    choices.reserve(hits.size());
    for (const core::FolderHit &hit : hits)
        choices.push_back(core::FolderChoice::sessions(hit, std::nullopt));
    return choices;
}

std::string homePath(const std::filesystem::path &home) {
    return home.string();
}

// A stop source that the task slot's end triggers, so that a resolution stops reading folders
// as soon as the next keystroke replaces it.
std::stop_source stopWith(const Token &token) {
    // Copies of a stop source share one stop state. The copy in the callback keeps that state
    // alive, so a caller may take the token and let the returned source go, as search does.
    std::stop_source source;
    token.onEnd([source]() mutable { source.request_stop(); });
    return source;
}

// Lets search await its pages in every case, also when the text is empty or a path.
QCoro::Task<std::vector<core::ArtifactSearch::Candidate>> noPages() {
    co_return std::vector<core::ArtifactSearch::Candidate>{};
}

} // namespace

void SessionSwitcherModel::scheduleSearch(bool immediately, bool resettingSelection) {
    // Ends the previous search first, so that it can no longer write over the rows set below.
    searching_.cancel();
    const std::string text = trimmed(query_);
    setIsSearching(!text.empty());
    if (resettingSelection) {
        setSelection(0);
        selectionMoved_ = false;
    }
    std::optional<core::FolderPaths::Typed> typed;
    // Inside a folder scope no text is read as a path, so typed stays empty there and the text
    // searches sessions and pages.
    if (!folder_)
        typed = core::FolderPaths::parse(text);
    if (pathRun_) {
        resolving_.cancel();
        pathRun_.reset();
    }
    setIsResolvingPath(typed.has_value());
    setIsPath(typed.has_value());

    if (!folder_ && !text.empty() && typed) {
        resolve(*typed);
    } else if (!folder_ && !text.empty()) {
        // Without a cache the earlier rows stay up until applySearch replaces them.
        if (folderCache_) {
            setFolders(
                asChoices(core::FolderSearch::match(text, *folderCache_, shownFolderMatches)));
            highlightFolderLeft();
        }
    } else {
        setFolders({});
    }

    const bool searchesArtifacts = !text.empty() && !typed;
    if (searchesArtifacts) {
        if (artifactCache_)
            setArtifacts(core::ArtifactSearch::match(text, *artifactCache_, shownArtifactMatches));
    } else {
        setArtifacts({});
    }

    // The search takes its text and scope from this copy, so a later change of either cannot mix
    // into a run already under way.
    SearchRequest request{immediately, debounce_, limit_, searchesArtifacts, folder_, text, typed};
    auto run = std::make_shared<TaskRun>();
    searchRun_ = run;
    Token token = searching_.begin();
    detach(search(QPointer<SessionSwitcherModel>(this), std::move(request), std::move(token),
                  std::move(run)),
           "searching in the switcher");
}

QCoro::Task<> SessionSwitcherModel::search(QPointer<SessionSwitcherModel> self,
                                           SearchRequest request, Token token,
                                           std::shared_ptr<TaskRun> run) {
    // Bound to the coroutine's scope, so it ends at every co_return below and whoever awaits the
    // run in pathSettled is released.
    TaskRun::Finisher finisher(run);
    if (!self)
        co_return;
    if (!request.immediately) {
        co_await self->services_.sleeper->sleep(request.debounce, token);
        if (!self || !token.alive())
            co_return;
    }
    // Taken while the model is known to exist. The waits below can outlast it, so the store and
    // the background must outlive the search.
    core::SessionStore *store = self->services_.store;
    Background &background = *self->services_.background;

    // The page candidates load while the store is asked.
    auto pages = request.searchesArtifacts ? artifactList(self) : noPages();

    std::optional<std::vector<core::FolderChoice>> newFolders;
    std::vector<SearchHit> hits;
    std::exception_ptr failure;
    const std::string text = request.text;
    const int limit = request.limit;
    // The next keystroke stops this search inside the store, which frees its core at once.
    const std::stop_token stop = stopWith(token).get_token();
    try {
        // An empty text lists sessions, of all folders or of the scope; any other text is
        // searched, in the scope or everywhere. Only the last branch fills newFolders, since a
        // typed path gets its folder rows from resolvePath.
        if (!request.scope && text.empty()) {
            auto listing = [store, limit] {
                return store->sessions(listingFilter(std::nullopt, limit));
            };
            hits = listedAsHits(co_await offMain(background, std::move(listing)),
                                SearchHit::Match::name);
        } else if (request.scope && text.empty()) {
            const ProjectKey key = request.scope->key();
            auto listing = [store, key] {
                // The scoped listing goes up to folderLimit, 500, and ignores the request's own
                // limit.
                return store->sessions(listingFilter(key, folderLimit));
            };
            hits = listedAsHits(co_await offMain(background, std::move(listing)),
                                SearchHit::Match::projectPath);
        } else if (request.scope) {
            const ProjectKey key = request.scope->key();
            auto searching = [store, text, limit, key, stop] {
                return store->search(text, limit, key, stop);
            };
            hits = co_await offMain(background, std::move(searching));
        } else if (request.typed) {
            auto searching = [store, text, limit, stop] {
                return store->search(text, limit, std::nullopt, stop);
            };
            hits = co_await offMain(background, std::move(searching));
        } else {
            // Sessions and the folder list come at the same time.
            auto searching = [store, text, limit, stop] {
                return store->search(text, limit, std::nullopt, stop);
            };
            // Started before the folder list is awaited, so the two overlap; its result is
            // collected afterwards.
            auto sessions = offMain(background, std::move(searching));
            FolderCandidates known;
            if (self)
                known = co_await folderList(self);
            std::vector<SearchHit> found = co_await std::move(sessions);
            if (!self || !token.alive()) {
                co_await std::move(pages);
                co_return;
            }
            newFolders = asChoices(core::FolderSearch::match(text, known, shownFolderMatches));
            hits = std::move(found);
        }
    } catch (...) {
        // C++ allows no co_await inside a handler, so the exception is kept until the pages have
        // been collected.
        failure = std::current_exception();
    }
    ArtifactCandidates candidates = co_await std::move(pages);
    // Checked before the failure is looked at, so a search that was replaced reports no error
    // either.
    if (!self || !token.alive())
        co_return;
    if (failure) {
        self->applyFailure(failure);
        co_return;
    }
    std::vector<ArtifactHit> pageHits;
    if (request.searchesArtifacts)
        pageHits = core::ArtifactSearch::match(text, candidates, shownArtifactMatches);
    self->applySearch(request, std::move(newFolders), std::move(pageHits), std::move(hits));
}

void SessionSwitcherModel::applySearch(const SearchRequest &request,
                                       std::optional<std::vector<core::FolderChoice>> newFolders,
                                       std::vector<ArtifactHit> artifacts,
                                       std::vector<SearchHit> results) {
    // No new folders means two things: for a typed path the rows belong to applyChoices and stay,
    // otherwise there are none to show.
    if (newFolders)
        setFolders(std::move(*newFolders));
    else if (!request.typed)
        setFolders({});
    setArtifacts(std::move(artifacts));
    setResults(std::move(results));
    // The folder just left is looked for once in the final rows and then forgotten. For a typed
    // path the folder rows may still be on their way, so applyChoices does this instead.
    if (!request.typed) {
        highlightFolderLeft();
        highlightOnArrival_.reset();
    }
    keepSelectionInRange();
    // Falls only after rows and selection are in place, so that code waiting for isPathPending to
    // end finds them ready.
    setIsSearching(false);
    setIsLoadingList(false);
    setFailure(std::nullopt);
}

// Leaves the rows as they are. A CorvaneError is passed on unchanged; anything else becomes
// databaseUnavailable with its text, or with "unknown error" if it is no std::exception.
void SessionSwitcherModel::applyFailure(const std::exception_ptr &error) {
    setIsSearching(false);
    setIsLoadingList(false);
    try {
        std::rethrow_exception(error);
    } catch (const CorvaneError &failure) {
        setFailure(failure);
    } catch (const std::exception &other) {
        setFailure(CorvaneError::databaseUnavailable(other.what()));
    } catch (...) {
        setFailure(CorvaneError::databaseUnavailable("unknown error"));
    }
}

// --- Candidate reads ---

void SessionSwitcherModel::readFolders() {
    if (folderRead_)
        return;
    auto read = std::make_shared<SharedRead<FolderCandidates>>();
    folderRead_ = read;
    detach(readFolderCandidates(services_.store, services_.background, homePath(home_),
                                machineHomes_, std::move(read)),
           "reading the switcher's folders");
}

// Works only on what it was handed and never on the model, so a read can finish after its switcher
// is gone.
QCoro::Task<>
SessionSwitcherModel::readFolderCandidates(core::SessionStore *store, Background *background,
                                           std::string home,
                                           std::map<MachineID, std::string> machineHomes,
                                           std::shared_ptr<SharedRead<FolderCandidates>> read) {
    std::optional<FolderCandidates> candidates;
    try {
        auto prepare = [store, home, machineHomes] {
            // Folders are derived from the sessions, so no limit is set here; with one, folders
            // whose sessions fall beyond it would be missing.
            auto sessions = store->sessions(listingFilter(std::nullopt, std::nullopt));
            return core::FolderSearch::prepare(core::FolderSearch::folders(sessions), home,
                                               machineHomes);
        };
        candidates = co_await offMain(*background, std::move(prepare));
    } catch (const std::exception &error) {
        Log::ui().info("the switcher could not read its folders: {}", Log::priv(error));
    }
    // Settled after a failure too, then without a value: callers waiting in folderList go on, and
    // the next call can read again.
    read->settle(std::move(candidates));
}

// Answers from the cache, else joins the read under way or starts one. A failed read gives an
// empty list, not an exception.
QCoro::Task<SessionSwitcherModel::FolderCandidates>
SessionSwitcherModel::folderList(QPointer<SessionSwitcherModel> self) {
    if (!self)
        co_return FolderCandidates{};
    // A copy of its own: QCoro's co_return moves from any lvalue it is given, and the next
    // search or typed path would find the cache empty.
    if (self->folderCache_) {
        FolderCandidates cached = *self->folderCache_;
        co_return cached;
    }
    self->readFolders();
    std::shared_ptr<SharedRead<FolderCandidates>> read = self->folderRead_;
    if (!read)
        co_return FolderCandidates{};
    std::optional<FolderCandidates> value = co_await SharedRead<FolderCandidates>::valueOf(read);
    // start() may have replaced the read during the wait. Its value must then stay out of the new
    // opening's cache, but the caller still gets it and drops it if its token has ended.
    if (self && self->folderRead_ == read) {
        if (value) {
            self->folderCache_ = *value;
            co_return std::move(*value);
        }
        self->folderRead_.reset(); // the next call reads again
        co_return FolderCandidates{};
    }
    co_return value ? std::move(*value) : FolderCandidates{};
}

void SessionSwitcherModel::readArtifacts() {
    if (artifactRead_)
        return;
    std::optional<ProjectKey> scope;
    if (folder_)
        scope = folder_->key();
    auto read = std::make_shared<SharedRead<ArtifactCandidates>>();
    artifactRead_ = read;
    detach(readArtifactCandidates(services_.store, services_.background, std::move(scope),
                                  std::move(read)),
           "reading the switcher's pages");
}

QCoro::Task<>
SessionSwitcherModel::readArtifactCandidates(core::SessionStore *store, Background *background,
                                             std::optional<ProjectKey> scope,
                                             std::shared_ptr<SharedRead<ArtifactCandidates>> read) {
    std::optional<ArtifactCandidates> candidates;
    try {
        auto prepare = [store, scope] {
            return core::ArtifactSearch::prepare(store->artifactHits(scope));
        };
        candidates = co_await offMain(*background, std::move(prepare));
    } catch (const std::exception &error) {
        Log::ui().info("the switcher could not read its pages: {}", Log::priv(error));
    }
    read->settle(std::move(candidates));
}

// Works like folderList, except that a read replaced during the wait yields an empty list instead
// of its old value.
QCoro::Task<SessionSwitcherModel::ArtifactCandidates>
SessionSwitcherModel::artifactList(QPointer<SessionSwitcherModel> self) {
    if (!self)
        co_return ArtifactCandidates{};
    if (self->artifactCache_) {
        ArtifactCandidates cached = *self->artifactCache_;
        co_return cached;
    }
    self->readArtifacts();
    std::shared_ptr<SharedRead<ArtifactCandidates>> read = self->artifactRead_;
    if (!read)
        co_return ArtifactCandidates{};
    std::optional<ArtifactCandidates> value =
        co_await SharedRead<ArtifactCandidates>::valueOf(read);
    // Pages of another scope or opening are never shown.
    if (!self || self->artifactRead_ != read)
        co_return ArtifactCandidates{};
    if (value) {
        self->artifactCache_ = *value;
        co_return std::move(*value);
    }
    self->artifactRead_.reset();
    co_return ArtifactCandidates{};
}

// --- Typed paths ---

void SessionSwitcherModel::resolve(core::FolderPaths::Typed typed) {
    auto run = std::make_shared<TaskRun>();
    pathRun_ = run;
    Token token = resolving_.begin();
    detach(resolvePath(QPointer<SessionSwitcherModel>(this), std::move(typed), home_, openingReads_,
                       std::move(token), std::move(run)),
           "resolving a typed folder");
}

QCoro::Task<> SessionSwitcherModel::resolvePath(QPointer<SessionSwitcherModel> self,
                                                core::FolderPaths::Typed typed,
                                                std::filesystem::path home,
                                                std::shared_ptr<core::RememberedSubfolders> reads,
                                                Token token, std::shared_ptr<TaskRun> run) {
    TaskRun::Finisher finisher(run);
    if (!self)
        co_return;
    FolderCandidates known = co_await folderList(self);
    if (!self || !token.alive())
        co_return;
    std::vector<core::FolderChoice> choices;
    std::stop_source stop = stopWith(token);
    // Everything is captured by value because this runs off the main thread and may still be
    // running when the model is gone.
    auto complete = [typed, known = std::move(known), home, reads, stopping = stop.get_token()] {
        return core::FolderPaths::choices(typed, known, home, *reads, core::FolderPaths::limit,
                                          stopping);
    };
    try {
        choices = co_await offMain(*self->services_.background, std::move(complete));
    } catch (const std::exception &error) {
        // A failure leaves choices empty and still reaches applyChoices, which clears the old rows
        // and ends the pending state.
        Log::ui().info("the switcher could not complete a folder: {}", Log::priv(error));
    }
    if (!self || !token.alive())
        co_return;
    self->applyChoices(std::move(choices));
}

void SessionSwitcherModel::applyChoices(std::vector<core::FolderChoice> choices) {
    std::optional<std::string> choiceID;
    std::optional<SessionKey> sessionKey;
    // The chosen row is remembered by identity before the lists change, as its index may shift. A
    // session at index 5 behind 2 folders and 1 page is result 2; with 4 folders it moves to 4 + 1
    // + 2 = 7. A row that is gone gives way to row 0.
    if (selectionMoved_) {
        if (auto choice = selectedChoice())
            choiceID = choice->id();
        if (auto session = selectedSession())
            sessionKey = session->key();
    }
    setFolders(std::move(choices));
    if (choiceID) {
        int index = 0;
        for (std::size_t i = 0; i < folders_.size(); ++i)
            if (folders_[i].id() == *choiceID) {
                index = static_cast<int>(i);
                break;
            }
        setSelection(index);
    } else if (sessionKey) {
        int index = 0;
        for (std::size_t i = 0; i < results_.size(); ++i)
            if (results_[i].summary.key() == *sessionKey) {
                index = static_cast<int>(folders_.size() + artifacts_.size() + i);
                break;
            }
        setSelection(index);
    } else if (selectionMoved_ && selection_ != 0) {
        setSelection(0);
    }
    highlightFolderLeft();
    highlightOnArrival_.reset();
    keepSelectionInRange();
    setIsResolvingPath(false);
}

} // namespace corvane::ui
