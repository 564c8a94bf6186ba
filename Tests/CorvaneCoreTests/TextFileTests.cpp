/*
 * Pins down how a file's bytes are judged and how they turn into editable text and back.
 * Classification is tried on given bytes, names and sizes, then on real files in the fixture's
 * folder. Decoding and encoding meet in the format: decode returns it beside the text, and encode
 * needs that same format to give the original bytes back.
 */
#include "CorvaneCore/Files/TextFile.h"
#include "FilesFixture.h"

using namespace corvane;
using namespace corvane::core;
using TextFileDiskTest = corvane::core::testing::FilesTest;

namespace {

// Takes ints so that bytes above 0x7F can stand next to characters without a narrowing error.
Bytes byteList(std::initializer_list<int> values) {
    Bytes out;
    for (int value : values)
        out.push_back(static_cast<std::uint8_t>(value));
    return out;
}

// The table fixes which sign wins. A zero byte means binary, but not one as far in as index 8500,
// nor those in UTF-16 that opens with FF FE. At 8388608 bytes a log is still text and one byte
// more is too large, yet a zip of that size stays binary, because its name outweighs its size.
TEST(FileContentKindTest, JudgesByHeadNameAndSize) {
    Bytes late(9000, 'a');
    late[8500] = 0;
    Bytes early = bytes::fromText("ab");
    early.push_back(0);
    Bytes utf16 = byteList({0xFF, 0xFE, 'a', 0, 'b', 0});
    struct Case {
        Bytes prefix;
        std::string name;
        std::int64_t size;
        FileContentKind kind;
    };
    for (const Case &c : std::vector<Case>{
             {late, "notes", 9000, FileContentKind::text},
             {early, "notes.txt", 3, FileContentKind::binary},
             {utf16, "notes.txt", 6, FileContentKind::text},
             {bytes::fromText("plain"), "notes.PNG", 5, FileContentKind::binary},
             {bytes::fromText("all: x"), "Makefile", 100, FileContentKind::text},
             {bytes::fromText("a"), "a.tar.gz", 1, FileContentKind::binary},
             {bytes::fromText("a"), "big.log", 8388608, FileContentKind::text},
             {bytes::fromText("a"), "big.log", 8388609, FileContentKind::tooLarge},
             {bytes::fromText("a"), "big.zip", 8388609, FileContentKind::binary},
         })
        EXPECT_EQ(FileContentKinds::classify(c.prefix, c.name, c.size), c.kind) << c.name;
}

TEST_F(TextFileDiskTest, ClassifiesAFileFromItsHeadAlone) {
    std::string log = write("huge.log", std::string(2000 * 5, 'l'));
    // A sparse file far over the limit: judging it must not read it whole.
    ASSERT_EQ(::truncate(log.c_str(), 4LL * 1024 * 1024 * 1024), 0);
    EXPECT_EQ(FileContentKinds::classify(std::filesystem::path(log)), FileContentKind::tooLarge);
    // The link must be judged by the size of its target, not by its own few bytes.
    link("via-link", "huge.log");
    EXPECT_EQ(FileContentKinds::classify(std::filesystem::path(at("via-link"))),
              FileContentKind::tooLarge);
    EXPECT_EQ(FileContentKinds::classify(std::filesystem::path(folder("dir"))), std::nullopt);
    EXPECT_EQ(FileContentKinds::classify(std::filesystem::path(write("empty", ""))), std::nullopt);
    EXPECT_EQ(FileContentKinds::classify(std::filesystem::path(at("missing"))), std::nullopt);
}

// Line endings become "\n" only when all of them are "\r\n"; one stray "\n" or "\r" keeps the text
// as found. Bytes that are not valid UTF-8 are read one character per byte, so 0xC3 becomes
// U+00C3, and a byte order mark before them turns into three characters too. In the UTF-16 case
// D83D DE00 is one surrogate pair, U+1F600.
TEST(TextFileTest, DecodesWithTheFormatFound) {
    struct Case {
        Bytes data;
        std::string text;
        TextFormat format;
    };
    using E = TextFormat::Encoding;
    using L = TextFormat::LineEnding;
    for (const Case &c : std::vector<Case>{
             {byteList({0xEF, 0xBB, 0xBF, 'a', '\r', '\n', 'b'}), "a\nb", {E::utf8, true, L::crlf}},
             {bytes::fromText("a\nb\r\nc"), "a\nb\r\nc", {E::utf8, false, L::asFound}},
             {bytes::fromText("a\rb"), "a\rb", {E::utf8, false, L::asFound}},
             {bytes::fromText("a\r\nb\r"), "a\r\nb\r", {E::utf8, false, L::asFound}},
             {{}, "", {E::utf8, false, L::lf}},
             {byteList({0xC3, 0x28}), "\xC3\x83(", {E::unknown, false, L::lf}},
             {byteList({0xEF, 0xBB, 0xBF, 0xFF}),
              "\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xBF",
              {E::unknown, false, L::lf}},
             {byteList({0xFE, 0xFF, 0, 'h', 0xD8, 0x3D, 0xDE, 0x00}),
              "h\xF0\x9F\x98\x80",
              {E::utf16BigEndian, true, L::lf}},
             {byteList({0xFF, 0xFE, 'h', 0, '\r', 0, '\n', 0}),
              "h\n",
              {E::utf16LittleEndian, true, L::crlf}},
         }) {
        TextFile file = TextFile::decode(c.data);
        EXPECT_EQ(file.text, c.text);
        EXPECT_EQ(file.format, c.format) << c.text;
    }
}

TEST(TextFileTest, EncodesBackInTheSameFormat) {
    Bytes original = byteList({0xEF, 0xBB, 0xBF, 'a', '\r', '\n', 'b'});
    TextFile file = TextFile::decode(original);
    EXPECT_EQ(TextFile::encode(file.text, file.format), original);
    TextFormat crlf{TextFormat::Encoding::utf8, false, TextFormat::LineEnding::crlf};
    // A "\r\n" already in the text must not grow into "\r\r\n" when the bare "\n" before it is
    // widened.
    EXPECT_EQ(TextFile::encode("a\nb\r\n", crlf), bytes::fromText("a\r\nb\r\n"));
    TextFile mixed = TextFile::decode(bytes::fromText("a\nb\r\nc"));
    EXPECT_EQ(TextFile::encode(mixed.text, mixed.format), bytes::fromText("a\nb\r\nc"));
    TextFile latin = TextFile::decode(byteList({0xC3, 0x28}));
    // Text read byte by byte has no encoding to return to, so encode gives nothing.
    EXPECT_EQ(TextFile::encode(latin.text, latin.format), std::nullopt);
    EXPECT_EQ(latin.readOnlyReason(),
              "This file is not UTF-8. Corvane edits UTF-8 files only, so it is open read-only.");
    EXPECT_EQ(file.readOnlyReason(), std::nullopt);
    EXPECT_EQ(TextFormat::displayName(TextFormat::LineEnding::asFound), "Mixed");
}

} // namespace
