/*
 * Lists folders on a worker thread while the caller waits no longer than a deadline, so a volume
 * that hangs costs a missing answer and not a stuck caller. entries() hands the read function to
 * the template read(), which wraps it as a job for run(). There the job and the waiting caller
 * share one Answer, and whoever sets its taken flag first decides the outcome. A job that had
 * started but missed its deadline gets its worker replaced, within a limit, so that later reads
 * need not queue behind it.
 */
#include "CorvaneCore/Files/LocalSubfolders.h"

#include "CorvaneCore/Files/Automounts.h"
#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/System/StoppableWorker.h"
#include "model/SearchText.h"

#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <stop_token>
#include <sys/stat.h>

namespace corvane::core {

// folded is made from the member through this->name, as the parameter of the same name has been
// moved from by then. The member must therefore stay declared before folded.
FolderEntries::Folder::Folder(std::string name, std::optional<std::string> target)
    : name(std::move(name)), target(std::move(target)), folded(SearchText::fold(this->name)) {}

FolderEntries::FolderEntries(std::vector<Folder> folders, std::vector<std::string> others,
                             std::string realPath)
    : folders(std::move(folders)), others(std::move(others)), realPath(std::move(realPath)) {
    // Reads the member for the same reason: the parameter is empty after the move.
    for (const std::string &name : this->others)
        foldedOthers.insert(SearchText::fold(name));
}

// One serial worker. It is left behind when let go: a worker whose work hangs on a stuck volume
// ends when that work returns, and its thread holds only the queue.
class LocalSubfolders::Worker {
public:
    static std::shared_ptr<Worker> start() {
        auto worker = std::make_shared<Worker>();
        worker->thread_ = StoppableWorker::start(
            [queue = worker->queue_](std::stop_token stop) { loop(*queue, stop); });
        worker->thread_.leaveBehind();
        return worker;
    }

    void submit(std::function<void()> job) {
        {
            std::lock_guard guard(queue_->lock);
            queue_->jobs.push_back(std::move(job));
        }
        queue_->wake.notify_one();
    }

    // The jobs already queued still run; then the thread ends.
    void letGo() { thread_.requestStop(); }

private:
    struct Queue {
        std::mutex lock;
        // The plain condition_variable has no wait that takes a stop token.
        std::condition_variable_any wake;
        std::deque<std::function<void()>> jobs;
    };

    static void loop(Queue &queue, std::stop_token stop) {
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock guard(queue.lock);
                queue.wake.wait(guard, stop, [&] { return !queue.jobs.empty(); });
                // The wait ends for a job or for a stop request. Testing the queue and not the
                // token lets jobs queued before the stop still run.
                if (queue.jobs.empty())
                    return;
                job = std::move(queue.jobs.front());
                queue.jobs.pop_front();
            }
            // Runs outside the lock, so that submit() does not block while a read hangs.
            job();
        }
    }

    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    StoppableWorker thread_;
};

namespace {

// The meeting point of a caller and its work: whichever of the work and the deadline takes it
// first answers; the other finds it taken.
struct Answer {
    std::mutex lock;
    bool taken = false;
    // Tells a caller at its deadline whether this job holds up the worker or was still waiting
    // behind another one.
    bool started = false;
    // Used as a wake-up signal: requesting the stop ends the caller's sleep early.
    std::stop_source done;
};

} // namespace

LocalSubfolders::LocalSubfolders(std::chrono::nanoseconds deadline, std::shared_ptr<Clock> clock)
    : LocalSubfolders(deadline, std::move(clock),
                      [](const std::string &path) { return LocalSubfolders::read(path); }) {}

LocalSubfolders::LocalSubfolders(std::chrono::nanoseconds deadline, std::shared_ptr<Clock> clock,
                                 ReadFolder readFolder)
    : deadline_(deadline), clock_(std::move(clock)), readFolder_(std::move(readFolder)),
      worker_(Worker::start()) {}

LocalSubfolders::~LocalSubfolders() {
    // Does not wait for work under way, which could hang for as long as the volume does.
    worker_->letGo();
}

// Never under 1.5 seconds: a deadline of 500 ms gives 1500 ms, one of 3 s stays 3 s.
std::chrono::nanoseconds LocalSubfolders::keystrokeBudget() const {
    return std::max<std::chrono::nanoseconds>(deadline_, std::chrono::milliseconds(1500));
}

int LocalSubfolders::workersMade() const {
    std::lock_guard guard(lock_);
    return workersMade_;
}

bool LocalSubfolders::run(std::function<void()> work) {
    // The worker used is remembered, so that after a timeout it can be compared with the current
    // one.
    std::shared_ptr<Worker> worker;
    {
        std::lock_guard guard(lock_);
        worker = worker_;
    }
    auto answer = std::make_shared<Answer>();
    worker->submit([answer, work = std::move(work)] {
        {
            std::lock_guard guard(answer->lock);
            // The caller gave up while this job was still queued, so the work is skipped and the
            // worker moves on.
            if (answer->taken)
                return;
            answer->started = true;
        }
        work();
        {
            std::lock_guard guard(answer->lock);
            answer->taken = true;
        }
        answer->done.request_stop();
    });
    clock_->sleep(deadline_, answer->done.get_token());
    bool started;
    {
        std::lock_guard guard(answer->lock);
        // The flag decides, not the way the sleep ended: work that finishes right at the deadline
        // still counts.
        if (answer->taken)
            return true;
        answer->taken = true;
        started = answer->started;
    }
    // A job that never started was held up by an earlier one, whose own caller sees to the
    // replacement.
    if (started) {
        std::lock_guard guard(lock_);
        // Another caller may have replaced the stuck worker already; without the comparison its
        // fresh worker would be let go.
        if (worker_ == worker && workersMade_ < maximumWorkers) {
            worker_->letGo();
            worker_ = Worker::start();
            ++workersMade_;
        }
    }
    return false;
}

std::optional<FolderEntries> LocalSubfolders::entries(const std::filesystem::path &folder) {
    std::string path = folder.string();
    // The job gets copies of the function and the path and no pointer to this object, because it
    // may still run after the object is gone.
    ReadFolder readFolder = readFolder_;
    auto answer =
        read<std::optional<FolderEntries>>([readFolder, path] { return readFolder(path); });
    // A missed deadline leaves the outer optional empty, an unreadable folder the inner one;
    // callers see the same absence for both.
    return answer ? std::move(*answer) : std::nullopt;
}

std::optional<FolderEntries> LocalSubfolders::read(const std::string &path) {
    auto realPath = Automounts::resolved(path);
    if (!realPath || Automounts::isAutomounted(*realPath))
        return std::nullopt;
    DIR *stream = ::opendir(realPath->c_str());
    if (!stream)
        return std::nullopt;
    std::vector<FolderEntries::Folder> folders;
    std::vector<std::string> others;
    std::string base = FilePathText::trimmed(*realPath);
    while (dirent *record = ::readdir(stream)) {
        std::string name = record->d_name;
        if (name == "." || name == "..")
            continue;
        std::string child = FilePathText::joined(base, name);
        struct stat own {};
        // An entry can vanish between readdir and lstat, and is then left out.
        if (::lstat(child.c_str(), &own) != 0)
            continue;
        if (!S_ISLNK(own.st_mode)) {
            // This computer has no package folders: every folder can be entered.
            if (S_ISDIR(own.st_mode))
                folders.emplace_back(name, std::nullopt);
            else
                others.push_back(name);
            continue;
        }
        // A link counts as a folder only if its resolved target is one, and then carries that
        // target. Links to files and links that lead nowhere are listed among the others.
        auto target = Automounts::resolved(child);
        struct stat followed {};
        if (!target || ::stat(target->c_str(), &followed) != 0 || !S_ISDIR(followed.st_mode)) {
            others.push_back(name);
            continue;
        }
        folders.emplace_back(name, *target);
    }
    ::closedir(stream);
    return FolderEntries(std::move(folders), std::move(others), *realPath);
}

} // namespace corvane::core
