#include "CorvaneCore/Files/FileSaver.h"
#include "CorvaneCore/Files/LocalProjectFileSystem.h"
#include "CorvaneCore/System/AtomicFile.h"
#include "CorvaneCore/System/StagingFile.h"
#include "FilesFixture.h"

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::core;

namespace {

class StagingFileTest : public corvane::core::testing::FilesTest {
protected:
    // The staging files in `folder`, by name.
    static std::set<std::string> stagingIn(const std::string &folder) {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            if (StagingFile::isName(entry.path().filename().string()))
                names.insert(entry.path().filename().string());
        return names;
    }

    // The file's last change put `seconds` back, as the clock sees it.
    static void age(const std::string &path, int seconds) {
        const std::time_t then = ::time(nullptr) - seconds;
        const struct timespec times[2] = {{then, 0}, {then, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }

    // Saves `bytes` over `path` in a child process that the system kills part-way through
    // writing the staging file (the file size limit's signal), as a kill during a save would.
    static void killedSaving(const std::string &path, const std::string &bytes) {
        const pid_t child = ::fork();
        if (child == 0) {
            const struct rlimit noCore { 0, 0 };
            const struct rlimit small { 16 * 1024, 16 * 1024 };
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::setrlimit(RLIMIT_FSIZE, &small);
            ::signal(SIGXFSZ, SIG_DFL);
            try {
                FileSaver::save(bytes::fromText(bytes), path,
                                SaveExpectation::contents(bytes::fromText("old")), false);
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not stopped part-way";
        ASSERT_EQ(WTERMSIG(status), SIGXFSZ);
    }

    LocalProjectFileSystem files() const {
        return LocalProjectFileSystem(nullptr, nullptr, {}, at("home"), true);
    }
};

// A save killed part-way leaves the old file and its staging file; the folder's file saved or
// opened next takes the staging file away.
TEST_F(StagingFileTest, WhatAKilledSaveLeftGoesWhenTheFoldersFileIsNextSavedOrOpened) {
    struct Case {
        const char *what;
        bool saves;
    };
    for (const Case &c : {Case{"saved", true}, Case{"opened", false}}) {
        SCOPED_TRACE(c.what);
        const std::string folder = this->folder(c.what);
        const std::string file = write(std::string(c.what) + "/notes.txt", "old");
        const std::string other = write(std::string(c.what) + "/other.txt", "other");
        killedSaving(file, std::string(256 * 1024, 'n'));
        EXPECT_EQ(contents(file), "old");
        const std::set<std::string> left = stagingIn(folder);
        ASSERT_EQ(left.size(), 1u) << "the killed save left no staging file";
        age(folder + "/" + *left.begin(), 120);

        auto fs = files();
        if (c.saves) {
            const SaveOutcome outcome =
                fs.save(bytes::fromText("new"), other,
                        SaveExpectation::contents(bytes::fromText("other")), false, false);
            EXPECT_EQ(outcome, SaveOutcome::saved({}));
            EXPECT_EQ(contents(other), "new");
        } else {
            const auto reading = fs.read(other, 1 << 20);
            ASSERT_TRUE(reading);
            EXPECT_EQ(bytes::toText(reading->data), "other");
        }
        EXPECT_EQ(stagingIn(folder), std::set<std::string>{});
        EXPECT_EQ(contents(file), "old");
    }
}

// Only a staging file no writer holds is taken away: one a save in this process or in another
// one is writing stays, as do a young one (a remote save takes no lock), one being made, one
// of another user's, and whatever is not a staging file of ours by its name and kind.
TEST_F(StagingFileTest, OnlyAStagingFileNoWriterHoldsIsRemoved) {
    const std::string folder = this->folder("project");
    const std::string target = write("project/notes.txt", "old");
    const auto named = [&](const std::string &name) { return folder + "/" + name; };
    const std::string token(32, 'a');
    const std::string abandoned = named(".corvane-save-" + std::string(32, '0') + ".part");
    write("project/" + std::filesystem::path(abandoned).filename().string(), "abandoned");

    std::vector<std::string> kept;
    // A save of this process, between its write and its rename.
    AtomicFile ours(target, 0644);
    ours.write("ours");
    kept.push_back(ours.temporaryPath().string());

    // A save of another process, paused at the same point until the sweep is over.
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const std::string theirsTarget = write("project/theirs.txt", "old");
    const pid_t child = ::fork();
    if (child == 0) {
        int code = 1;
        try {
            AtomicFile theirs(theirsTarget, 0644);
            theirs.write("theirs");
            const std::string path = theirs.temporaryPath().string();
            (void)!::write(ready[1], path.data(), path.size());
            ::close(ready[1]);
            char byte;
            if (::read(go[0], &byte, 1) == 1) {
                theirs.commit();
                code = 0;
            }
        } catch (...) {
        }
        ::_exit(code);
    }
    ::close(ready[1]);
    ::close(go[0]);
    std::string theirsPath(4096, '\0');
    const ssize_t length = ::read(ready[0], theirsPath.data(), theirsPath.size());
    ::close(ready[0]);
    ASSERT_GT(length, 0);
    theirsPath.resize(static_cast<std::size_t>(length));
    kept.push_back(theirsPath);

    const std::string young = write("project/.corvane-save-" + std::string(32, 'b') + ".part");
    kept.push_back(young);
    const std::string beingMade = named(".corvane-save-" + std::string(32, 'c') + ".part");
    ::close(::open(beingMade.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0));
    ASSERT_EQ(::chmod(beingMade.c_str(), 0), 0);
    kept.push_back(beingMade);
    const std::string aFolder =
        this->folder("project/.corvane-save-" + std::string(32, 'd') + ".part");
    kept.push_back(aFolder);
    const std::string aLink =
        link("project/.corvane-save-" + std::string(32, 'e') + ".part", target);
    kept.push_back(aLink);
    for (const std::string &near :
         {".corvane-save-" + std::string(32, 'A') + ".part",
          ".corvane-save-" + std::string(31, 'f') + ".part",
          ".corvane-save-" + std::string(32, 'f') + ".part~", "corvane-save-" + token + ".part"})
        kept.push_back(write("project/" + near));
    if (isRoot()) {
        const std::string others = write("project/.corvane-save-" + std::string(32, '1') + ".part");
        ASSERT_EQ(::chown(others.c_str(), 4343, 4343), 0);
        kept.push_back(others);
    }
    for (const std::string &path : kept)
        if (path != young)
            age(path, 120);
    age(abandoned, 120);

    EXPECT_EQ(StagingFile::removeAbandoned(folder), 1);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(abandoned)));
    for (const std::string &path : kept)
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path))) << path;

    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process's save failed";
    EXPECT_EQ(contents(theirsTarget), "theirs");
    ours.commit();
    EXPECT_EQ(contents(target), "ours");
}

} // namespace
