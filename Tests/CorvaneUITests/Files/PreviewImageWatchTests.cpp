/*
 * Checks that pictures in a Markdown preview follow their files, first with PreviewImageWatch
 * alone and then through a whole MarkdownPreviewView. The watch ties each file to the sources that
 * name it, counts changes in a serial and knows which sources are still fresh. A look notes the
 * serial when it begins and hands it back through looked(), so a change that came meanwhile is not
 * lost. For the view, PictureMachine plays another computer: the test alters its maps under the
 * lock and then sends the event with changed().
 */
#include "Files/FileServicesFixture.h"
#include "Support/FakeProjectFileSystem.h"

#include "CorvaneUI/Files/Preview/PreviewImageWatch.h"
#include "CorvaneUI/Views/Files/MarkdownPreviewView.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace corvane::ui::testing {
namespace {

ProjectFileChange watchedChange(const std::string &path, FileChangeFlags flags = {}) {
    return ProjectFileChange{path, Date{}, flags};
}

TEST(PreviewImageWatch, SourcesOfOneFileShareItsWatchAndChangesOrderLooks) {
    PreviewImageWatch watch;
    const core::MarkdownPreview preview(
        "![a](pics/a.png) ![again](./pics/a.png) ![b](b.png) ![web](https://x.org/c.png)\n");
    EXPECT_TRUE(watch.watch(preview, "/srv/doc"));
    // Both spellings of a.png resolve against /srv/doc to one path, so a single change of that
    // file concerns two sources.
    EXPECT_EQ(watch.watched(), (std::map<std::string, std::vector<std::string>>{
                                   {"/srv/doc/b.png", {"b.png"}},
                                   {"/srv/doc/pics/a.png", {"./pics/a.png", "pics/a.png"}}}))
        << "a web address is not watched";
    EXPECT_FALSE(watch.watch(preview, "/srv/doc")) << "the same files keep the running watch";

    watch.looked({"pics/a.png", "./pics/a.png", "b.png"}, watch.serial());
    EXPECT_EQ(watch.fresh().size(), 3u);

    EXPECT_FALSE(watch.changed({watchedChange("/srv/doc/other.png")}));
    EXPECT_EQ(watch.serial(), 0) << "a change of a file not watched does nothing";

    const int lookBegan = watch.serial();
    // The trailing slash is ignored, so this still matches a.png. The serial moves past the value
    // noted in lookBegan.
    EXPECT_TRUE(watch.changed({watchedChange("/srv/doc/pics/a.png/")}));
    EXPECT_EQ(watch.fresh(), (std::set<std::string>{"b.png"})) << "both sources of a.png changed";
    EXPECT_TRUE(watch.changedSince(lookBegan)) << "a change during a look asks for one more";
    // The look that began before the change answers; the change is still newer than it.
    watch.looked({"pics/a.png", "./pics/a.png"}, lookBegan);
    // The look carries the serial from before the change, so what it saw may be the old file and
    // a.png stays stale. Only the next look, with the current serial, makes all three sources
    // fresh again.
    EXPECT_EQ(watch.fresh(), (std::set<std::string>{"b.png"}));
    watch.looked({"pics/a.png", "./pics/a.png"}, watch.serial());
    EXPECT_EQ(watch.fresh().size(), 3u);
    EXPECT_FALSE(watch.changedSince(watch.serial()));

    // /elsewhere is not a watched file; it is the flags alone that make every source stale.
    for (FileChangeFlags flags : {FileChangeFlags::mustRescan, FileChangeFlags::rootChanged}) {
        EXPECT_TRUE(watch.changed({watchedChange("/elsewhere", flags)}));
        EXPECT_TRUE(watch.fresh().empty()) << "a rescan concerns every watched source";
        // Makes all sources fresh again, so the second flag has something to clear.
        watch.looked({"pics/a.png", "./pics/a.png", "b.png"}, watch.serial());
    }
}

// Real PNG bytes, so they can be decoded like a file's; the width is how the test tells one
// version of a picture from another.
Bytes pngOfWidth(int width) {
    QImage image(width, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

// Files on another computer that the test changes, with a watch whose events it sends.
class PictureMachine final : public corvane::testing::FakeProjectFileSystem {
public:
    explicit PictureMachine(MachineID machine) : FakeProjectFileSystem(std::move(machine)) {
        keepsWatches = true;
    }

    std::optional<FileStat> stat(const std::string &path) override {
        std::lock_guard guard(lock);
        auto found = files.find(path);
        if (found == files.end())
            return std::nullopt;
        // Counts only files that exist, since a missing one has returned already.
        ++stats[path];
        return statOf(path, found->second);
    }
    std::optional<FilePeek> peek(const std::string &path) override {
        std::lock_guard guard(lock);
        auto found = files.find(path);
        if (found == files.end())
            return std::nullopt;
        return FilePeek{statOf(path, found->second), found->second};
    }
    // The number passed in is ignored: the whole content is returned whatever its size.
    std::optional<FileReading> read(const std::string &path, std::int64_t) override {
        std::lock_guard guard(lock);
        auto found = files.find(path);
        if (found == files.end())
            return std::nullopt;
        return FileReading{statOf(path, found->second), found->second, true};
    }
    // The open buffer's own watch comes this way too: a picture's path tells the preview's.
    Stream<ProjectFileEvent> eventsForFiles(const std::vector<std::string> &paths) override {
        // The stream is made first and the paths are noted after it, so once isWatching() says
        // true the stream for that file exists.
        Stream<ProjectFileEvent> stream = ProjectFileSystem::eventsForFiles(paths);
        std::lock_guard guard(lock);
        watchedFiles.insert(paths.begin(), paths.end());
        return stream;
    }
    // Tells every watch, whatever folder it is of, that the file changed.
    void changed(const std::string &path) {
        std::lock_guard guard(lock);
        for (auto &[folder, feed] : feeds)
            feed.yield(ProjectFileEvent::changes({ProjectFileChange{path, Date{}, {}}}));
    }
    bool isWatching(const std::string &file) {
        std::lock_guard guard(lock);
        return watchedFiles.contains(file);
    }

    std::map<std::string, Bytes> files;
    std::map<std::string, std::uint64_t> inodes;
    std::set<std::string> watchedFiles;
    // By path: the open buffer looks at its own file whenever its watch comes into place.
    std::map<std::string, int> stats;

private:
    // Reads and may add to inodes, so callers must hold the lock, as stat(), peek() and read() do.
    FileStat statOf(const std::string &path, const Bytes &data) {
        FileStat stat;
        stat.kind = FileStat::Kind::regular;
        stat.size = static_cast<std::int64_t>(data.size());
        stat.mode = 0644;
        // A path without an entry gets inode 0 and keeps it until the test sets another.
        stat.inode = inodes[path];
        return stat;
    }
};

TEST(MarkdownPreviewViewTest, PicturesOnAnotherComputerRefreshWhenTheirFilesChange) {
    FileServicesFixture f;
    const MachineID box = *MachineID::fromRawValue("0123456789ab");
    auto machine = std::make_shared<PictureMachine>(box);
    machine->files["/srv/doc/notes.md"] =
        bytes::fromText("# Notes\n\n![a](a.png)\n\n![b](b.png)\n");
    machine->files["/srv/doc/a.png"] = pngOfWidth(10);
    machine->files["/srv/doc/b.png"] = pngOfWidth(20);
    // The machine has to be registered before the store is asked to open a file on it.
    f.remotes[box.rawValue()] = machine;
    BufferStore::OpenedFile opened = FileServicesFixture::run(
        f.store().open(FileLocation{box, "/srv/doc/notes.md"}, Uuid::random(), std::nullopt));
    ASSERT_TRUE(opened.buffer());
    BufferStore::Buffer buffer = *opened.buffer();
    MarkdownPreviewView view(buffer, &f.background, &f.services, std::nullopt);
    // Changes sent before the preview's own watch is up would reach only the buffer's.
    ASSERT_TRUE(f.until([&] {
        return view.shownImages().size() == 2 && machine->isWatching("/srv/doc/a.png");
    }));
    EXPECT_EQ(view.shownImages().at("a.png").width(), 10);
    EXPECT_EQ(view.imageWatch().paths(),
              (std::vector<std::string>{"/srv/doc/a.png", "/srv/doc/b.png"}));

    // A changed file is read again and shown; the other one is not asked about again.
    {
        // Content and inode change under one lock, so no reader can get the new picture with the
        // old inode. Clearing the counts makes them cover only what follows this change.
        std::lock_guard guard(machine->lock);
        machine->files["/srv/doc/a.png"] = pngOfWidth(30);
        // statOf() sets no date, and two pictures could have the same size, so the new inode is
        // what surely makes the file look different.
        machine->inodes["/srv/doc/a.png"] = 7;
        machine->stats.clear();
    }
    // Sent after the block above has given the lock back, because changed() takes it itself.
    machine->changed("/srv/doc/a.png");
    ASSERT_TRUE(f.until([&] { return view.shownImages().at("a.png").width() == 30; }));
    EXPECT_EQ(view.imageWatch().serial(), 1);
    {
        std::lock_guard guard(machine->lock);
        // The document's own count depends on when the buffer's watch came into place, so it is
        // left out. The comparison then demands one look at a.png and none at b.png.
        machine->stats.erase("/srv/doc/notes.md");
        EXPECT_EQ(machine->stats, (std::map<std::string, int>{{"/srv/doc/a.png", 1}}))
            << "only the changed picture is looked at";
    }

    // A removed file turns into its placeholder.
    {
        std::lock_guard guard(machine->lock);
        machine->files.erase("/srv/doc/b.png");
    }
    // The file is already gone when the event arrives, so the look finds nothing at its path and
    // the view drops the picture.
    machine->changed("/srv/doc/b.png");
    ASSERT_TRUE(f.until([&] { return !view.shownImages().contains("b.png"); }));
    EXPECT_TRUE(view.shownImages().contains("a.png"));
    // Lets work that is still under way finish while the view and the machine exist.
    f.settle();
}

} // namespace
} // namespace corvane::ui::testing
