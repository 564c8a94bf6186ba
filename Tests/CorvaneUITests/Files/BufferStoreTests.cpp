/*
 * Exercises BufferStore and FileServices on files under the fixture's root. Opening a file gives a
 * shared buffer, a card or an error, and each opener passes a Uuid under which it holds the
 * buffer. A buffer leaves the store once it has neither a holder nor unsaved edits; release, save
 * and discard are the ways there. Opens and saves are tasks that the fixture's run() completes.
 * The later tests cover the services around the store: recent files, text size and new folders.
 */
#include "Files/FileServicesFixture.h"

#include "model/Bytes.h"
#include "model/ProjectFileError.h"

#include <QMimeDatabase>
#include <QTextCursor>
#include <QTextDocument>

#include <atomic>

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

namespace fs = std::filesystem;

// Gives a text in each case, so a mismatch prints something readable. An error without an
// underlying description becomes an empty string; a buffer or a card becomes "(no failure)".
std::string failureOf(const BufferStore::OpenedFile &opened) {
    const auto *error = std::get_if<CorvaneError>(&opened.value);
    return error ? error->underlyingDescription().value_or("") : std::string("(no failure)");
}

TEST(BufferStoreTest, TwoOpensAtOnceShareOneBufferHeldByBoth) {
    FileServicesFixture f;
    const auto path = f.write("a.txt", "a");
    const Uuid first = Uuid::random(), second = Uuid::random();
    // Both tasks are started before either is run to its end, so the second open can meet the
    // first still under way.
    auto one = f.store().open(path, first, std::nullopt);
    auto two = f.store().open(path, second, std::nullopt);
    const auto a = f.run(std::move(one));
    const auto b = f.run(std::move(two));
    ASSERT_TRUE(a.buffer() && b.buffer());
    EXPECT_EQ(*a.buffer(), *b.buffer());
    // Asks about holders other than the first, and the second is one.
    EXPECT_TRUE(f.store().isHeldElsewhere(*a.buffer(), first));
    f.store().release(*a.buffer(), first);
    EXPECT_EQ(f.store().buffers().size(), 1u) << "still held by the second";
    f.store().release(*a.buffer(), second);
    EXPECT_TRUE(f.store().buffers().empty()) << "clean and held by none";
}

TEST(BufferStoreTest, OpeningWhatIsNoTextFileSaysWhy) {
    FileServicesFixture f;
    std::filesystem::create_directories(f.root / "folder");
    EXPECT_EQ(failureOf(f.run(f.store().open(f.root / "folder", Uuid::random(), std::nullopt))),
              "it is a folder");
    EXPECT_EQ(failureOf(f.run(f.store().open(f.root / "none", Uuid::random(), std::nullopt))),
              "it does not exist");
    // Nine mebibytes of plain text: the size alone turns it into a card, not an error as in the
    // two cases above. The card still carries the true size.
    const auto big = f.write("big.log", std::string(9 * 1024 * 1024, 'x'));
    const auto opened = f.run(f.store().open(big, Uuid::random(), std::nullopt));
    const auto *card = std::get_if<FileCard>(&opened.value);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->kind, core::FileContentKind::tooLarge);
    EXPECT_EQ(card->size, 9 * 1024 * 1024);
}

// A computer whose every file is the same few bytes that are no text; counts what it is asked.
class BinaryMachine final : public FakeProjectFileSystem {
public:
    explicit BinaryMachine(MachineID machine) : FakeProjectFileSystem(std::move(machine)) {}
    std::optional<FileReading> read(const std::string &, std::int64_t) override {
        // read() and stat() share the counter, so asked == 1 after an open means one read and no
        // separate stat.
        ++asked;
        FileStat stat;
        stat.kind = FileStat::Kind::regular;
        stat.size = 12'000;
        stat.mode = 0644;
        // The length is given because the data holds zero bytes; built from the pointer alone, the
        // string would end at the first of them. Eight bytes of signature and three zeros make 11.
        return FileReading{stat, bytes::fromText(std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)),
                           false};
    }
    std::optional<FileStat> stat(const std::string &) override {
        ++asked;
        return std::nullopt;
    }
    // Atomic, so the count holds whichever thread the read runs on.
    std::atomic<int> asked = 0;
};

std::optional<std::string> typeOfCard(const BufferStore::OpenedFile &opened) {
    const auto *card = std::get_if<FileCard>(&opened.value);
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. The
    // text returned without a card keeps that failure apart from a card without a type, which
    // gives nullopt and is a valid answer below.
    EXPECT_TRUE(card) << "a file that is no text opens as a card";
    return card ? card->typeDescription : std::optional<std::string>("(no card)");
}

// A card names the file's type: on this computer as the MIME database knows the file, also by
// its contents; on another computer from the name's extension alone, asking that computer
// nothing more than the read.
TEST(BufferStoreTest, ACardNamesItsFilesType) {
    FileServicesFixture f;
    // The expected text is asked of the database at run time, as its wording depends on the
    // system's language and installed MIME data.
    const std::string png =
        QMimeDatabase().mimeTypeForName(QStringLiteral("image/png")).comment().toStdString();
    ASSERT_FALSE(png.empty());
    const std::string pngBytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    EXPECT_EQ(typeOfCard(f.run(
                  f.store().open(f.write("shot.png", pngBytes), Uuid::random(), std::nullopt))),
              png);
    EXPECT_EQ(typeOfCard(f.run(f.store().open(f.write("shot-without-name", pngBytes),
                                              Uuid::random(), std::nullopt))),
              png)
        << "this computer's files are known by their contents too";
    EXPECT_EQ(
        typeOfCard(f.run(f.store().open(f.write("noise.qqzzunknown", std::string("\0\1\2", 3)),
                                        Uuid::random(), std::nullopt))),
        std::nullopt)
        << "a file the database knows nothing of";

    const MachineID lab = MachineID::fromIdentity("lab");
    const auto machine = std::make_shared<BinaryMachine>(lab);
    // Locations that name this machine are now served by the fake. The test keeps its own pointer
    // to it so that it can read and reset the counter.
    f.remotes[lab.rawValue()] = machine;
    // The fake returns the same bytes for each path, so the name has to make the difference:
    // /srv/photo has the same contents as /srv/photo.png but no extension, and gets no type.
    const std::vector<std::pair<std::string, std::optional<std::string>>> there = {
        {"/srv/photo.png", png},
        {"/srv/photo.qqzzunknown", std::nullopt},
        {"/srv/photo", std::nullopt},
    };
    for (const auto &[path, type] : there) {
        SCOPED_TRACE(path);
        machine->asked = 0;
        EXPECT_EQ(typeOfCard(
                      f.run(f.store().open(FileLocation{lab, path}, Uuid::random(), std::nullopt))),
                  type);
        EXPECT_EQ(machine->asked, 1) << "the read alone";
    }
}

TEST(BufferStoreTest, ADirtyBufferLetGoStaysUntilItIsSavedOrDiscarded) {
    FileServicesFixture f;
    const auto path = f.write("a.txt", "a");
    const Uuid tab = Uuid::random();
    BufferStore::Buffer buffer = f.open(path, tab);
    // A new cursor stands at position 0, so "b" goes before the "a" and the saved file reads "ba".
    QTextCursor(&buffer->document()).insertText("b");
    // This takes away the only holder, but the edit keeps the buffer in the store; dropping it
    // here would lose the text without a question.
    f.store().release(buffer, tab);
    EXPECT_EQ(f.store().unsavedBuffers().size(), 1u);
    f.run(buffer->save());
    EXPECT_TRUE(f.store().buffers().empty()) << "turning clean with no holder drops it";

    const Uuid other = Uuid::random();
    buffer = f.open(path, other);
    QTextCursor(&buffer->document()).insertText("c");
    // Unlike release, discard gives up the edits, so nothing keeps the buffer. The file still
    // reads "ba" from the earlier save, with no "c" in it.
    f.store().discard(buffer, other);
    EXPECT_TRUE(f.store().buffers().empty()) << "the only holder's discard drops the edits";
    EXPECT_EQ(FileServicesFixture::contents(path), "ba");
}

TEST(BufferStoreTest, SaveAllStopsAtTheFirstFileThatNeedsAQuestion) {
    FileServicesFixture f;
    std::vector<BufferStore::Buffer> held;
    for (const char *name : {"b.txt", "A10.txt", "a2.txt"}) {
        held.push_back(f.open(f.write(name, "x")));
        QTextCursor(&held.back()->document()).insertText("y");
    }
    std::vector<std::string> order;
    for (const auto &buffer : f.store().unsavedBuffers())
        order.push_back(buffer->displayName());
    // Case is ignored and digits compare as numbers, so 2 comes before 10; plain byte order would
    // put A10.txt first. saveAll goes through the files in this order, which decides what is
    // written before it stops.
    EXPECT_EQ(order, (std::vector<std::string>{"a2.txt", "A10.txt", "b.txt"}));

    // A second name for the same file makes A10.txt the one that needs a question. a2.txt comes
    // before it and is saved; b.txt comes after it and keeps its old contents.
    std::filesystem::create_hard_link(f.root / "A10.txt", f.root / "twin.txt");
    const auto result = f.run(f.store().saveAll());
    EXPECT_FALSE(result.allSaved);
    EXPECT_EQ(result.sentence, "\u201CA10.txt\u201D has other hard links. Save it from its "
                               "editor, which asks whether to separate it.");
    EXPECT_EQ(FileServicesFixture::contents(f.root / "a2.txt"), "yx");
    EXPECT_EQ(FileServicesFixture::contents(f.root / "b.txt"), "x") << "not attempted";
    EXPECT_TRUE(f.store().unsaveableAtQuit.empty());
}

TEST(BufferStoreTest, TheQuitPromptListsTheUnsavedFiles) {
    FileServicesFixture f;
    // With nothing unsaved there is no prompt at all, so the caller can tell that it need not ask.
    EXPECT_FALSE(f.store().quitPrompt());
    BufferStore::Buffer buffer = f.open(f.write("notes.md", "x"));
    QTextCursor(&buffer->document()).insertText("y");
    const auto prompt = f.store().quitPrompt();
    ASSERT_TRUE(prompt);
    EXPECT_NE(prompt->title.find("notes.md"), std::string::npos) << prompt->title;
}

TEST(FileServicesTest, RecentFilesKeepOneEntryPerFileNewestFirst) {
    FileServicesFixture f;
    // 101 files for a list of 100, so /p/0 falls out. Opening /p/50 again moves it to the front
    // instead of adding an entry, which leaves /p/1 as the last.
    for (int n = 0; n < 101; ++n)
        f.services.noteOpened(FileLocation{std::nullopt, "/p/" + std::to_string(n)});
    f.services.noteOpened(FileLocation{std::nullopt, "/p/50"});
    EXPECT_EQ(f.services.recent().size(), 100u);
    EXPECT_EQ(f.services.recent().front().url, "/p/50");
    EXPECT_EQ(f.services.recent().back().url, "/p/1") << "the oldest went";
    // The trailing slash is dropped in the key, so /srv/x/ and /srv/x count as one file.
    f.services.noteOpened(FileLocation{MachineID::fromIdentity("lab"), "/srv/x/"});
    EXPECT_EQ(f.services.recent().front().key, (FileKey{MachineID::fromIdentity("lab"), "/srv/x"}));
    EXPECT_EQ(f.services.recentFiles().front(), "/p/50") << "other computers' files are left out";
}

TEST(FileServicesTest, TheTextSizeReachesEveryBufferOnlyWhenItChanges) {
    FileServicesFixture f;
    BufferStore::Buffer buffer = f.open(f.write("a.txt", "a"));
    int told = 0;
    f.services.onTextSizeChange = [&] { ++told; };
    // 12 is the size already in force, so setting it calls no one.
    f.services.setTextSize(12);
    EXPECT_EQ(told, 0);
    f.services.setTextSize(15);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(buffer->fontSize(), 15);
    EXPECT_FALSE(buffer->isDirty()) << "a font is no edit";
}

// The file panel's New Folder refuses a name that is taken; a folder a session is to start in
// takes one that is there, but never a file in its place.
TEST(FileServicesTest, MakingAFolderRefusesOrTakesOneThatIsAlreadyThere) {
    using Existing = FileServices::ExistingFolder;
    FileServicesFixture f;
    // Writing this file also makes the folder around it, which the cases below use as the taken
    // name.
    f.write("taken/keep", "");
    f.write("plain", "x");
    // Runs createFolder to its end and gives the kind of the ProjectFileError it threw, or nullopt
    // if the folder was made or taken. Exceptions of other types are not caught here.
    auto kindOfFailure = [&](std::optional<MachineID> machine, const std::string &path,
                             Existing existing) -> std::optional<ProjectFileError::Kind> {
        std::optional<ProjectFileError::Kind> kind;
        // This coroutine may capture by reference, because run() finishes it before the closure
        // and the captured variables go out of scope.
        auto attempt = [&]() -> QCoro::Task<> {
            try {
                co_await f.services.createFolder(machine, path, existing);
            } catch (const ProjectFileError &error) {
                kind = error.kind();
            }
        };
        f.run(attempt());
        return kind;
    };
    using Kind = ProjectFileError::Kind;
    const std::string taken = (f.root / "taken").string(), plain = (f.root / "plain").string();
    // Existing::accepted excuses a folder that is already there and nothing more: a plain file at
    // the path still fails with exists, and a path in the agents' data still fails with
    // protected_.
    struct Case {
        const char *what;
        std::string path;
        Existing existing;
        std::optional<Kind> failure;
    } cases[] = {
        {"a new folder, its parents too", (f.root / "new/inner").string(), Existing::refused,
         std::nullopt},
        {"a taken name for the panel", taken, Existing::refused, Kind::exists},
        {"a folder there for a session", taken, Existing::accepted, std::nullopt},
        {"a file there for the panel", plain, Existing::refused, Kind::exists},
        {"a file there for a session", plain, Existing::accepted, Kind::exists},
        {"inside the agents' data", (f.root / "agent/x").string(), Existing::accepted,
         Kind::protected_},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kindOfFailure(std::nullopt, c.path, c.existing), c.failure) << c.what;
    EXPECT_TRUE(fs::is_directory(f.root / "new/inner"));
    EXPECT_TRUE(fs::exists(f.root / "taken/keep")) << "what was there stays";
    EXPECT_EQ(FileServicesFixture::contents(f.root / "plain"), "x");
    // This test puts no machine into f.remotes, so a folder on "lab" fails with a kind of its own,
    // even though an existing folder would have been accepted.
    EXPECT_EQ(kindOfFailure(MachineID::fromIdentity("lab"), "/srv/x", Existing::accepted),
              Kind::machineNotConnected);
}

} // namespace
} // namespace corvane::ui::testing
