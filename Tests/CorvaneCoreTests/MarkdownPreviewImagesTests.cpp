/*
 * Checks how the images named in a Markdown preview are found and read. read() goes straight to
 * the local disk, while look() asks through a project file system and also reports which sources
 * got an answer. Both take the stamps the caller already holds and return an unchanged image
 * without its bytes. Local tests use real files in an ImageFolder; the remote ones use
 * ImageMachine, whose stat can wait or fail on demand.
 */
#include "CorvaneCore/Files/LocalProjectFileSystem.h"
#include "CorvaneCore/Files/MarkdownPreviewImages.h"

#include "Support/Eventually.h"
#include "Support/FakeProjectFileSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include <unistd.h>

using corvane::core::MarkdownPreview;
using corvane::core::MarkdownPreviewImages;
namespace fs = std::filesystem;

namespace {

struct ImageFolder {
    // The process id and the test's name are part of the path, so tests that run side by side do
    // not share a folder.
    fs::path root = fs::temp_directory_path() /
                    ("preview-images-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ImageFolder() {
        // Clears what an earlier run with the same process id may have left behind.
        fs::remove_all(root);
        fs::create_directories(root / "docs" / "img");
    }
    ~ImageFolder() { fs::remove_all(root); }
    void write(const fs::path &name, const std::string &bytes) {
        std::ofstream(root / name, std::ios::binary) << bytes;
    }
    std::string docs() const { return (root / "docs").string(); }
};

// Absent data gets a text of its own, so it cannot be mistaken for an empty file.
std::string bytesText(const std::optional<corvane::Bytes> &data) {
    return data ? std::string(data->begin(), data->end()) : "<none>";
}

} // namespace

TEST(MarkdownPreviewImages, LocalPathsOfSources) {
    // "%2520" becomes "%20" and stops there. Decoding twice would give a space and look for
    // another file.
    EXPECT_EQ(MarkdownPreviewImages::localPath("img/a%2520.png", "/d"), "/d/img/a%20.png")
        << "escapes are decoded once";
    EXPECT_EQ(MarkdownPreviewImages::localPath("../a.png", "/d/e"), "/d/a.png");
    // The fragment after "#" is cut off and "." steps are removed. An absolute path needs no
    // folder, while the relative one below gives nothing without it.
    EXPECT_EQ(MarkdownPreviewImages::localPath("/x/./y.png#f", std::nullopt), "/x/y.png");
    EXPECT_EQ(MarkdownPreviewImages::localPath("file:///x/y.png", std::nullopt), "/x/y.png");
    EXPECT_EQ(MarkdownPreviewImages::localPath("a.png", std::nullopt), std::nullopt);
    EXPECT_EQ(MarkdownPreviewImages::localPath("https://h/a.png", "/d"), std::nullopt);
}

TEST(MarkdownPreviewImages, ReadsEachChangedFileOnceAndSkipsWhatIsNoImageFile) {
    ImageFolder f;
    f.write("docs/img/a.png", "AAAA");
    f.write("docs/b.png", "BB");
    fs::create_directories(f.root / "docs" / "dir.png");
    // Six images, but only two results: a.png is named twice and read under one key, and the
    // missing file, the folder and the web address give no entry.
    const MarkdownPreview preview("![a](img/a.png) ![a again](img/a.png) ![b](b.png)\n"
                                  "![gone](gone.png) ![dir](dir.png) ![web](https://h/w.png)\n");
    auto files = MarkdownPreviewImages::read(preview, f.docs(), {});
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(bytesText(files.at("img/a.png").data), "AAAA");
    EXPECT_EQ(bytesText(files.at("b.png").data), "BB");

    // What the caller holds already is not read again; a replaced file is.
    MarkdownPreviewImages::Known known{{"img/a.png", files.at("img/a.png").stamp},
                                       {"b.png", files.at("b.png").stamp}};
    // Written beside the old file and then moved over it, so the path leads to a different file
    // with a stamp of its own. That does not depend on how finely the disk records times.
    f.write("docs/b.png.new", "NEW");
    fs::rename(f.root / "docs/b.png.new", f.root / "docs/b.png");
    files = MarkdownPreviewImages::read(preview, f.docs(), known);
    // An entry with a stamp but no data means that the caller's copy is still good, which is
    // different from having no entry at all.
    EXPECT_EQ(files.at("img/a.png").data, std::nullopt);
    EXPECT_EQ(files.at("img/a.png").stamp, known.at("img/a.png"));
    EXPECT_EQ(bytesText(files.at("b.png").data), "NEW");
    EXPECT_TRUE(MarkdownPreviewImages::read(preview, std::nullopt, {}).empty())
        << "relative sources need the folder";
}

TEST(MarkdownPreviewImages, TheSizeLimitHoldsToTheByte) {
    ImageFolder f;
    for (auto [name, size] : {std::pair{"exact.png", MarkdownPreviewImages::sizeLimit},
                              std::pair{"over.png", MarkdownPreviewImages::sizeLimit + 1}}) {
        f.write(fs::path("docs") / name, "");
        // Sets the length without writing the bytes out. One file is exactly at the limit and the
        // other a single byte above it.
        fs::resize_file(f.root / "docs" / name, static_cast<std::uintmax_t>(size));
    }
    const MarkdownPreview preview("![](exact.png) ![](over.png)");
    const auto files = MarkdownPreviewImages::read(preview, f.docs(), {});
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.at("exact.png").data->size(),
              static_cast<std::size_t>(MarkdownPreviewImages::sizeLimit));

    corvane::core::LocalProjectFileSystem machine(nullptr, nullptr, {}, f.root, true);
    const auto look = MarkdownPreviewImages::look(preview, f.docs(), machine, {}, {});
    EXPECT_EQ(look.files.size(), 1u);
    EXPECT_TRUE(look.files.contains("exact.png"));
    // The file above the limit has no entry but counts as answered, so the caller can tell it from
    // one that could not be asked about.
    EXPECT_EQ(look.answered, (std::set<std::string>{"exact.png", "over.png"}));
}

TEST(MarkdownPreviewImages, LookingThroughAFileSystemAnswersPerSource) {
    ImageFolder f;
    f.write("docs/a.png", "AAAA");
    corvane::core::LocalProjectFileSystem machine(nullptr, nullptr, {}, f.root, true);
    // One source for each outcome: a file that exists, one that does not, one the caller calls
    // fresh, and one that has no path to ask for.
    const MarkdownPreview preview("![](a.png) ![](missing.png) ![](fresh.png) ![](data:x)");
    const corvane::FileStamp old{1, 2, {3, 4}};
    const auto look = MarkdownPreviewImages::look(preview, f.docs(), machine, {{"fresh.png", old}},
                                                  {"fresh.png"});
    EXPECT_EQ(bytesText(look.files.at("a.png").data), "AAAA");
    // A fresh source comes back with the stamp the caller passed in, although no such file exists
    // here: it was never looked up.
    EXPECT_EQ(look.files.at("fresh.png"), (MarkdownPreviewImages::File{old, std::nullopt}));
    EXPECT_FALSE(look.files.contains("missing.png"));
    EXPECT_EQ(look.answered, (std::set<std::string>{"a.png", "missing.png"}))
        << "fresh sources are not asked, sources without a path get no answer";

    // Passing back the stamp from the first look shows that it can be used as it is, and the bytes
    // are then left out.
    const auto again = MarkdownPreviewImages::look(preview, f.docs(), machine,
                                                   {{"a.png", look.files.at("a.png").stamp}}, {});
    EXPECT_EQ(again.files.at("a.png").data, std::nullopt);
}

namespace {

// Another computer's images, each stat'ed as the test says: a regular file of the name's length,
// or the failure the test laid out for it.
struct ImageMachine : corvane::testing::FakeProjectFileSystem {
    // Maps a full path to a function that is expected to throw; a path that is not listed gets an
    // ordinary file.
    std::map<std::string, std::function<void()>> failing;
    // Each stat waits, while set, until this many stats are under way together.
    std::size_t gathering = 0;
    // Atomic because several stats may run at the same time on different threads.
    std::atomic<std::size_t> arrived{0};
    std::atomic<bool> gaveUp{false};

    std::optional<corvane::FileStat> stat(const std::string &path) override {
        ++arrived;
        // Holds each stat until enough have arrived. The first to run out of patience sets gaveUp,
        // and later ones then skip the wait, so a failing test does not pay for it once per image.
        if (gathering && !gaveUp &&
            !corvane::testing::eventually([&] { return arrived >= gathering; }))
            gaveUp = true;
        if (const auto failure = failing.find(path); failure != failing.end())
            failure->second();
        return regular(path);
    }
    // The path serves as the file's content, so a test can see which file was read, and its length
    // agrees with the size that stat reported.
    std::optional<corvane::FileReading> read(const std::string &path, std::int64_t) override {
        return corvane::FileReading{regular(path), corvane::bytes::fromText(path), true};
    }
    static corvane::FileStat regular(const std::string &path) {
        corvane::FileStat stat;
        stat.size = static_cast<std::int64_t>(path.size());
        stat.inode = 7;
        return stat;
    }
};

const corvane::MachineID imageComputer = *corvane::MachineID::fromRawValue("0123456789ab");

} // namespace

TEST(MarkdownPreviewImages, ARemotePreviewAsksForAllItsImagesAtOnce) {
    ImageMachine machine;
    const MarkdownPreview preview("![](a.png) ![](b.png) ![](c.png) ![](d.png)");
    // With four images and a gathering of four, no stat returns until all have started. Asked one
    // by one, the first would wait in vain and set gaveUp.
    machine.gathering = 4;
    const auto look = MarkdownPreviewImages::look(preview, "/docs", machine, {}, {});
    EXPECT_FALSE(machine.gaveUp) << "the images were asked for one after another";
    EXPECT_EQ(look.files.size(), 4u);
    EXPECT_EQ(bytesText(look.files.at("c.png").data), "/docs/c.png");
    EXPECT_EQ(look.answered.size(), 4u);
}

// A refusal is the computer's answer: the picture goes and the placeholder shows. Only a
// computer that could not be asked keeps what the caller had.
TEST(MarkdownPreviewImages, ARemoteRefusalIsAnAnswerAndAnAbsentComputerIsNot) {
    using corvane::ProjectFileError;
    struct Case {
        const char *what;
        std::function<void()> failure;
        bool answered;
    };
    // The flag tells whether the computer counts as having answered. A failure that speaks of no
    // answer in 20 s still does, and so does an error of an unexpected type; only the last three
    // do not.
    const std::vector<Case> cases{
        {"denied", [] { throw ProjectFileError::denied("Permission denied"); }, true},
        {"failed", [] { throw ProjectFileError::failed("no answer in 20 s"); }, true},
        {"not regular", [] { throw ProjectFileError::notRegular(); }, true},
        {"another error", [] { throw std::runtime_error("odd"); }, true},
        {"not connected", [] { throw ProjectFileError::machineNotConnected(imageComputer); },
         false},
        {"unreachable", [] { throw ProjectFileError::machineUnreachable(imageComputer); }, false},
        {"no channel free", [] { throw ProjectFileError::tooManyChannels(); }, false},
    };
    const corvane::FileStamp old{1, 2, {3, 4}};
    // The second image always succeeds, to show that a failure of the first stays with the first.
    const MarkdownPreview preview("![](a.png) ![](ok.png)");
    for (const Case &c : cases) {
        ImageMachine machine;
        machine.failing["/docs/a.png"] = c.failure;
        const auto look =
            MarkdownPreviewImages::look(preview, "/docs", machine, {{"a.png", old}}, {});
        EXPECT_EQ(look.answered.contains("a.png"), c.answered) << c.what;
        // After an answer the old picture must go, so there is no entry. Without one, the old
        // stamp comes back with no data, which tells the caller to keep what it has.
        if (c.answered)
            EXPECT_FALSE(look.files.contains("a.png")) << c.what;
        else
            EXPECT_EQ(look.files.at("a.png"), (MarkdownPreviewImages::File{old, std::nullopt}))
                << c.what;
        EXPECT_TRUE(look.answered.contains("ok.png")) << c.what << ": the others are answered";
    }
}
