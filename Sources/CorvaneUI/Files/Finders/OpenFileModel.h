#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"

#include "CorvaneCore/Files/FileMatch.h"

#include "model/FileLocation.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane::core {
class ProjectFileSystem;
} // namespace corvane::core

namespace corvane::ui {

// The model behind one window's Open File finder. `load` lists a root's files once (through
// that root's file system) and prepares them for ranking; every change of the query ranks them
// at once, off the main thread, the newer ranking cancelling the older one. An empty query
// shows the unsaved files, then the recent ones, then the shortest listed paths. At most
// `limit` rows ever show. A listing of another computer that comes back empty and incomplete
// keeps the files listed before. Main thread; the model keeps its query, rows and files across
// `stop`, so that opening again on the same root starts from them.
class OpenFileModel final : public ObservableObject {
    Q_OBJECT
public:
    using Result = core::FileMatch::Result;
    using Candidate = core::FileMatch::Candidate;
    using FileSystem = std::shared_ptr<core::ProjectFileSystem>;

    static constexpr std::size_t limit = 50;

    // Without `background` nothing is ever listed or ranked.
    explicit OpenFileModel(Background *background, QObject *parent = nullptr);
    ~OpenFileModel() override;

    const std::string &query() const { return track(query_, &OpenFileModel::queryChanged); }
    // A different text ranks at once.
    void setQuery(std::string query);
    // Best first.
    const std::vector<Result> &results() const {
        return track(results_, &OpenFileModel::resultsChanged);
    }
    int selection() const { return track(selection_, &OpenFileModel::selectionChanged); }
    void setSelection(int selection);
    bool isLoading() const { return track(isLoading_, &OpenFileModel::isLoadingChanged); }
    // The last listing held every file of the root.
    bool isComplete() const { return track(isComplete_, &OpenFileModel::isCompleteChanged); }
    const std::optional<std::string> &notice() const {
        return track(notice_, &OpenFileModel::noticeChanged);
    }
    // The listed root: its computer and its path without trailing "/".
    const std::optional<FileKey> &root() const { return track(root_, &OpenFileModel::rootChanged); }
    // Root-relative paths.
    const std::vector<std::string> &unsaved() const {
        return track(unsaved_, &OpenFileModel::unsavedChanged);
    }
    // Most recent first.
    const std::vector<std::string> &recent() const {
        return track(recent_, &OpenFileModel::recentChanged);
    }

    // Starts (or starts again) listing the root. Another root than the last clears the query,
    // the rows and the files at once; the same root keeps them until the new listing arrives.
    // `machineName`: the root's computer as the notices name it, none on this computer.
    void load(const FileLocation &root, FileSystem fileSystem, bool showsHidden,
              std::vector<std::string> unsaved, std::vector<std::string> recent,
              std::optional<std::string> machineName);

    // The recent paths found after `load` (those reached through links are resolved off the
    // main thread); ranks again when they differ.
    void updateRecent(std::vector<std::string> recent);

    // The rows of an empty query: the unsaved paths, the recent ones, the rest, each once,
    // at most `limit`, with no score and nothing matched.
    static std::vector<Result> unqueried(const std::vector<std::string> &unsaved,
                                         const std::vector<std::string> &recent,
                                         const std::vector<Result> &rest, std::size_t limit);
    // The listed paths in listing order when `location` is the listed root and something was
    // listed; none otherwise.
    std::optional<std::vector<std::string>> listedPaths(const FileLocation &location) const;

    // None when the selection is outside the rows.
    std::optional<std::string> selectedPath() const;
    // Neither wraps around.
    void selectNext();
    void selectPrevious();
    // Ends the listing and the ranking in flight; keeps everything shown.
    void stop();

Q_SIGNALS:
    void queryChanged();
    void resultsChanged();
    void selectionChanged();
    void isLoadingChanged();
    void isCompleteChanged();
    void noticeChanged();
    void rootChanged();
    void unsavedChanged();
    void recentChanged();

private:
    using Candidates = std::shared_ptr<const std::vector<Candidate>>;

    void rank();
    void cancelRanking();
    static QCoro::Task<> listing(QPointer<OpenFileModel> self, Token token, Background *background,
                                 FileKey key, FileSystem fileSystem, bool showsHidden,
                                 std::optional<std::string> machineName);
    static QCoro::Task<> ranking(QPointer<OpenFileModel> self, Token token, Background *background,
                                 std::string query, Candidates candidates,
                                 std::vector<std::string> unsaved, std::vector<std::string> recent,
                                 std::optional<std::string> localRoot, std::stop_token stop);
    // What ranking computes off the main thread.
    static std::vector<Result> ranked(const std::string &query, const std::vector<Candidate> &all,
                                      const std::vector<std::string> &unsaved,
                                      const std::vector<std::string> &recent,
                                      const std::optional<std::string> &localRoot,
                                      std::stop_token stop);

    Background *background_;
    std::string query_;
    std::vector<Result> results_;
    int selection_ = 0;
    bool isLoading_ = false;
    bool isComplete_ = true;
    std::optional<std::string> notice_;
    std::optional<FileKey> root_;
    // The root as given (path not trimmed).
    std::optional<FileLocation> rootLocation_;
    std::vector<std::string> unsaved_;
    std::vector<std::string> recent_;
    Candidates candidates_ = std::make_shared<const std::vector<Candidate>>();
    TaskSlot ranking_{this};
    std::stop_source rankingWork_;
    TaskSlot loading_{this};
};

} // namespace corvane::ui
