/*
 * Compares the Markdown preview's parser and its static helpers with literal expected values. The
 * parsing tests build a Preview from a short text and reach into its blocks through one checked
 * accessor, while small builders write the expected runs in the same shape, so whole run lists can
 * be compared at once. The helpers for line offsets, front matter, slugs and image paths are
 * mostly called directly on strings. The last test starts preview and highlighter on several
 * threads together and then repeats the same reads on one thread to get the values to compare
 * with.
 */
#include "CorvaneCore/Files/MarkdownHighlighter.h"
#include "CorvaneCore/Files/MarkdownPreview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using corvane::core::MarkdownPreview;
using Preview = MarkdownPreview;
using Run = Preview::Run;
using Style = Preview::Style;

namespace {

// Held as a std::string so that it can be joined to literals with + and handed to plain().
const std::string br(Preview::lineBreak);

// Gives the block at an index as the kind the test expects. The reference points into the preview,
// which must outlive its use. A wrong index is reported and then makes at() throw, which ends the
// test; a wrong kind is reported and the test goes on with an empty value.
template <class T> const T &only(const Preview &preview, std::size_t index = 0) {
    EXPECT_LT(index, preview.blocks.size());
    const T *kind = std::get_if<T>(&preview.blocks.at(index).kind);
    EXPECT_NE(kind, nullptr) << "block " << index << " is of kind "
                             << preview.blocks.at(index).kind.index();
    // Static, because the reference returned for a wrong kind must stay valid after the call.
    static const T none{};
    return kind ? *kind : none;
}

// Looks at the first block alone and requires it to be a paragraph. Returning by value matters:
// the Preview is a temporary that dies with the return statement, so the runs have to be copied
// out of it.
Preview::Runs paragraphRuns(std::string_view text) {
    return only<Preview::Paragraph>(Preview(text)).runs;
}

// Builds an expected run without an image. The style is an int so that combined looks can be
// passed as one number; runs that carry an image are written out in full by the tests.
Run plain(std::string text, int style = 0, std::optional<std::string> link = std::nullopt) {
    return Run{std::move(text), Style{style}, std::move(link), std::nullopt};
}

} // namespace

// Line starts and lookups must agree on what ends a line, since line() and offset() work on the
// list that lineStarts() makes.
TEST(MarkdownPreviewLines, StartsAndLinesOfOffsets) {
    struct Case {
        std::u16string text;
        std::vector<std::int64_t> starts;
    };
    // A pair of \r\n is one break, so "a\r\nb" starts its second line at 3, while a lone \r or \n
    // starts it at 2. A break at the very end still opens an empty last line, and empty text has
    // one line starting at 0.
    for (const Case &c : std::vector<Case>{{u"", {0}},
                                           {u"a\nb", {0, 2}},
                                           {u"a\r\nb", {0, 3}},
                                           {u"a\rb", {0, 2}},
                                           {u"a\n", {0, 2}},
                                           {u"\r\n\r\n", {0, 2, 4}}})
        EXPECT_EQ(Preview::lineStarts(c.text), c.starts);

    EXPECT_EQ(Preview::line(7, {0}), 1);
    const std::vector<std::int64_t> starts{0, 2, 5};
    for (auto [offset, line] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {0, 1}, {1, 1}, {2, 2}, {4, 2}, {5, 3}, {99, 3}, {-3, 1}})
        EXPECT_EQ(Preview::line(offset, starts), line) << offset;
    EXPECT_EQ(Preview::offset(2, starts), 2);
    EXPECT_EQ(Preview::offset(0, starts), 0);
    EXPECT_EQ(Preview::offset(40, starts), 5);
}

TEST(MarkdownPreviewFrontMatter, SplitKeepsLineNumbersOfTheWholeText) {
    // Both line endings must give the same text and lines; in particular no \r may be left at the
    // end of the front matter.
    for (std::string eol : {"\n", "\r\n"}) {
        const Preview preview("---" + eol + "title: x" + eol + "---" + eol + "# Head");
        // Fatal, since the next lines index both blocks without a check.
        ASSERT_EQ(preview.blocks.size(), 2u) << eol.size();
        EXPECT_EQ(only<Preview::FrontMatter>(preview).text, "title: x");
        EXPECT_EQ(preview.blocks[0].lines, (Preview::Lines{1, 3}));
        // The heading is counted from the top of the whole text, although the three lines above it
        // belong to the front matter and are not read as Markdown.
        EXPECT_EQ(preview.blocks[1].lines, (Preview::Lines{4, 4}));
        EXPECT_EQ(only<Preview::Heading>(preview, 1).anchor, "head");
    }

    struct Case {
        std::string text;
        std::optional<std::string> front;
    };
    // The opening line may have trailing spaces and "..." may close as well as "---". A blank line
    // between the fences gives an empty front matter, whereas a fence directly after the first
    // gives none. Four hyphens, a leading space or a missing close also leave the text without
    // one.
    for (const Case &c : std::vector<Case>{{"---  \na: 1\n...\nrest", "a: 1"},
                                           {"---\n\n---\n", ""},
                                           {"---\n---\nx", std::nullopt},
                                           {"----\na\n---\n", std::nullopt},
                                           {"---\na: 1\nno close", std::nullopt},
                                           {" ---\na\n---\n", std::nullopt}}) {
        const auto split = Preview::splitFrontMatter(c.text);
        // Compared as optionals so that an empty front matter and an absent one stay different
        // results.
        EXPECT_EQ(split.front ? std::optional(split.front->text) : std::nullopt, c.front) << c.text;
        // Without front matter the rest is the text unchanged. With it, the rest keeps as many
        // newlines as the text had, three in the first case, and this is what lets later blocks
        // keep their line numbers.
        if (!c.front)
            EXPECT_EQ(split.rest, c.text);
        else
            EXPECT_EQ(std::count(split.rest.begin(), split.rest.end(), '\n'),
                      std::count(c.text.begin(), c.text.end(), '\n'));
    }
    // The range takes in both fences, not just the text between them.
    EXPECT_EQ(Preview::splitFrontMatter("---\n\n---\n").front->lines, (Preview::Lines{1, 3}));
}

// Letters are lowered beyond ASCII too, and each space becomes its own hyphen, so two spaces give
// "a--b". Other punctuation, tabs and the break marker vanish without leaving a hyphen, while a
// combining accent stays with its letter.
TEST(MarkdownPreviewSlug, KeepsLettersNumbersHyphensAndUnderscores) {
    for (auto [text, slug] : std::vector<std::pair<std::string, std::string>>{
             {"Hello, World!", "hello-world"},
             {"A  B", "a--b"},
             {"Q&A: Notes!", "qa-notes"},
             {"Élan_Ünïcode 42", "élan_ünïcode-42"},
             {"Straße \u0395\u039B", "straße-\u03B5\u03BB"},
             {"a\tb" + br + "c", "abc"},
             {"e\u0301 x", "e\u0301-x"}})
        EXPECT_EQ(Preview::slug(text), slug) << text;
}

TEST(MarkdownPreviewPaths, MachineImagePath) {
    struct Case {
        std::string source;
        std::string folder;
        std::optional<std::string> path;
    };
    // Query and fragment are cut off, surrounding blanks trimmed and percent escapes decoded,
    // except that a malformed one such as "%zz" stays as written. An absolute source ignores the
    // folder. Sources with a web, data or mail scheme, those starting with "//", and those with
    // nothing left after trimming or cutting give no path. Climbing above the root stays at the
    // root, so four ".." from "/d" lead to "/etc/passwd".
    for (const Case &c : std::vector<Case>{{"img/a.png", "/home/u/docs/", "/home/u/docs/img/a.png"},
                                           {"../x.png", "/home/u/docs", "/home/u/x.png"},
                                           {"/abs/./p.png?x=1#y", "/d", "/abs/p.png"},
                                           {"a%20b.png", "/d", "/d/a b.png"},
                                           {"a%zzb.png", "/d", "/d/a%zzb.png"},
                                           {"  c.png\t", "/d", "/d/c.png"},
                                           {"file:///tmp/a%20b.png?q#f", "/d", "/tmp/a b.png"},
                                           {"x.png", "/", "/x.png"},
                                           {"x.png", "", "/x.png"},
                                           {"HTTP://host/a.png", "/d", std::nullopt},
                                           {"https://host/a.png", "/d", std::nullopt},
                                           {"//host/a.png", "/d", std::nullopt},
                                           {"data:image/png;base64,AAAA", "/d", std::nullopt},
                                           {"mailto:a@b", "/d", std::nullopt},
                                           {"   ", "/d", std::nullopt},
                                           {"?x=1", "/d", std::nullopt},
                                           {"../../../../etc/passwd", "/d", "/etc/passwd"}})
        EXPECT_EQ(Preview::machineImagePath(c.source, c.folder), c.path) << c.source;

    // The first ".." takes away "a", the second finds nothing left to remove, and the doubled
    // slash and the final dot drop out, which leaves "/b/c". The result is absolute even for
    // relative or empty input.
    EXPECT_EQ(Preview::lexicallySettled("/a/../../b//c/."), "/b/c");
    EXPECT_EQ(Preview::lexicallySettled(""), "/");
    EXPECT_EQ(Preview::lexicallySettled("a/b"), "/a/b");
}

TEST(MarkdownPreviewReader, InlineRunsMergeAndKeepTheirLook) {
    // A plain line end inside a paragraph turns into a space and does not split the run.
    EXPECT_EQ(paragraphRuns("plain words\nacross lines"),
              (Preview::Runs{plain("plain words across lines")}));
    EXPECT_EQ(paragraphRuns("a *b* c"),
              (Preview::Runs{plain("a "), plain("b", Style::emphasis), plain(" c")}));
    // Text inside both kinds of emphasis carries both looks in the one style number, 3, rather
    // than in nested runs.
    EXPECT_EQ(paragraphRuns("*x **y***"),
              (Preview::Runs{plain("x ", Style::emphasis), plain("y", 3)}));
    // Two trailing spaces and a trailing backslash both make a hard break. The break is a run of
    // its own and does not merge with the plain text beside it.
    EXPECT_EQ(paragraphRuns("one  \ntwo\\\nthree"),
              (Preview::Runs{plain("one"), plain(br), plain("two"), plain(br), plain("three")}));
    // A break with nothing after it is dropped instead of leaving an empty last line.
    EXPECT_EQ(paragraphRuns("end<br />"), (Preview::Runs{plain("end")}));
    // The tag is recognised in capitals, but with a tab before the slash it stays an HTML run
    // showing the tag as written.
    EXPECT_EQ(paragraphRuns("a<BR>b<br\t/>c"),
              (Preview::Runs{plain("a"), plain(br), plain("b"), plain("<br\t/>", Style::html),
                             plain("c")}));
    EXPECT_EQ(
        paragraphRuns("x <span>y</span> ~~z~~ `c`"),
        (Preview::Runs{plain("x "), plain("<span>", Style::html), plain("y"),
                       plain("</span>", Style::html), plain(" "), plain("z", Style::strikethrough),
                       plain(" "), plain("c", Style::code)}));
    // The comment goes and its neighbours merge into one run; the space on either side of it
    // remains, hence two.
    EXPECT_EQ(paragraphRuns("a <!-- hidden --> b"), (Preview::Runs{plain("a  b")}));
    // Only angle-bracket autolinks are links.
    EXPECT_EQ(paragraphRuns("see https://x.org and <https://y.org>"),
              (Preview::Runs{plain("see https://x.org and "),
                             plain("https://y.org", 0, "https://y.org")}));
    // Smart punctuation stays off.
    EXPECT_EQ(paragraphRuns("\"q\" -- ..."), (Preview::Runs{plain("\"q\" -- ...")}));
}

TEST(MarkdownPreviewReader, LinksAndImages) {
    // A look that changes inside a link splits the run, and both parts repeat the target, which is
    // kept undecoded.
    EXPECT_EQ(paragraphRuns("[go *there*](a%20b.md#x)"),
              (Preview::Runs{plain("go ", 0, "a%20b.md#x"),
                             plain("there", Style::emphasis, "a%20b.md#x")}));
    // An image is one run: its alternative text is flattened, so the emphasis in "alt *t*" is
    // lost, and the enclosing link is kept next to the image's own source and title.
    EXPECT_EQ(paragraphRuns("[![alt *t*](i.png \"T\")](u)"),
              (Preview::Runs{Preview::Run{"alt t", {}, "u", Preview::Image{"i.png", "T"}}}));
    EXPECT_EQ(
        paragraphRuns("![](i.png)"),
        (Preview::Runs{Preview::Run{"", {}, std::nullopt, Preview::Image{"i.png", std::nullopt}}}));
    // With no source the image falls back to its alternative text, which merges into the sentence.
    // If that is empty too, the paragraph has nothing to show and makes no block.
    EXPECT_EQ(paragraphRuns("a ![alt]() b"), (Preview::Runs{plain("a alt b")}));
    EXPECT_TRUE(Preview("![]()").blocks.empty());

    const Preview preview("![a](x.png)\n\n| h |\n|---|\n| ![b](x.png) ![c](y.png) |\n\n"
                          "```\n![d](z.png)\n```\n\n> - ![e](q.png)\n");
    // Sources are gathered from table cells and from a list nested in a quote, but not from the
    // code block, so z.png is missing. x.png occurs twice and is listed once.
    EXPECT_EQ(preview.imageSources(), (std::set<std::string>{"x.png", "y.png", "q.png"}));
}

TEST(MarkdownPreviewReader, BlocksAndTheirLines) {
    // The numbers on the right are the source lines that the expected ranges below refer to;
    // changing the text means recounting them.
    const Preview preview("# Intro\n\n"                       // 1
                          "> quoted\n> more\n>\n"             // 3-5
                          "```json  \n{\n\n}\n```\n"          // 6-10
                          "    indented\n\n"                  // 11
                          "---\n\n"                           // 13
                          "<div>\n<!-- note -->\nx</div>\n\n" // 15-17
                          "<!-- only a comment -->\n\n"       // 19
                          "<p>kept <!-- cut\n\n"              // 21
                          "# Intro\n## Intro 1\n#\n#\n");     // 23-26
    const auto &blocks = preview.blocks;
    ASSERT_EQ(blocks.size(), 11u);
    EXPECT_EQ(only<Preview::Heading>(preview, 0).level, 1);
    const auto &quote = only<Preview::Quote>(preview, 1);
    EXPECT_EQ(blocks[1].lines, (Preview::Lines{3, 5}));
    ASSERT_EQ(quote.blocks.size(), 1u);
    EXPECT_EQ(quote.blocks[0].lines, (Preview::Lines{3, 4}));
    // Spaces after the language are trimmed, the blank line within the code survives, and the
    // newline before the closing fence is not part of the text.
    EXPECT_EQ(only<Preview::Code>(preview, 2), (Preview::Code{"json", "{\n\n}"}));
    EXPECT_EQ(blocks[2].lines, (Preview::Lines{6, 10}));
    EXPECT_EQ(only<Preview::Code>(preview, 3), (Preview::Code{std::nullopt, "indented"}));
    EXPECT_TRUE(std::holds_alternative<Preview::Rule>(blocks[4].kind));
    // Only the comment itself is taken out; the line ends around it stay and leave an empty line.
    EXPECT_EQ(only<Preview::Html>(preview, 5).text, "<div>\n\nx</div>");
    EXPECT_EQ(blocks[5].lines, (Preview::Lines{15, 17}));
    // A comment that is never closed takes everything after it along, and the space before it is
    // trimmed.
    EXPECT_EQ(only<Preview::Html>(preview, 6).text, "<p>kept");
    std::vector<std::string> anchors;
    for (std::size_t i = 7; i < blocks.size(); ++i)
        anchors.push_back(only<Preview::Heading>(preview, i).anchor);
    EXPECT_EQ(only<Preview::Heading>(preview, 0).anchor, "intro");
    // Numbers are given per equal slug, not per finished anchor: the second "Intro" becomes
    // "intro-1", and "Intro 1" has that slug by itself as the first of its kind. Empty headings
    // follow the same rule, with "" and then "-1".
    EXPECT_EQ(anchors, (std::vector<std::string>{"intro-1", "intro-1", "", "-1"}));
    EXPECT_TRUE(only<Preview::Heading>(preview, 9).runs.empty());
    EXPECT_TRUE(Preview("").blocks.empty());
}

TEST(MarkdownPreviewReader, ListsAndTables) {
    const Preview preview("- [x] done\n- [ ] open\n\n"
                          "0. zero\n1. one\n\n"
                          "* plain\n\n"
                          "| a | b | c |\n|:--|:-:|---:|\n| 1 | 2 |\n| 1 | 2 | 3 | 4 |\n");
    ASSERT_EQ(preview.blocks.size(), 4u);
    const auto &tasks = only<Preview::List>(preview, 0);
    EXPECT_EQ(tasks.start, std::nullopt);
    ASSERT_EQ(tasks.items.size(), 2u);
    EXPECT_EQ(tasks.items[0].checked, true);
    EXPECT_EQ(tasks.items[1].checked, false);
    // The checkbox is taken out of the item's text and lives on in the checked flag alone.
    EXPECT_EQ(tasks.items[0].blocks,
              (Preview::Blocks{{Preview::Paragraph{{plain("done")}}, {1, 1}}}));
    const auto &ordered = only<Preview::List>(preview, 1);
    // Zero is a real start number and must not be mistaken for the absent start of a bulleted
    // list.
    EXPECT_EQ(ordered.start, 0);
    EXPECT_EQ(ordered.items.size(), 2u);
    // An item without a checkbox has no value, which is different from an unticked one.
    EXPECT_EQ(only<Preview::List>(preview, 2).items.at(0).checked, std::nullopt);

    using A = Preview::Table::Alignment;
    const auto &table = only<Preview::Table>(preview, 3);
    EXPECT_EQ(table.alignments, (std::vector<std::optional<A>>{A::left, A::center, A::right}));
    EXPECT_EQ(table.head, (std::vector<Preview::Runs>{{plain("a")}, {plain("b")}, {plain("c")}}));
    // Rows are fitted to the three columns of the head: the short row gets an empty cell, and the
    // fourth cell of the long one is dropped.
    EXPECT_EQ(table.rows,
              (std::vector<std::vector<Preview::Runs>>{
                  {{plain("1")}, {plain("2")}, {}}, {{plain("1")}, {plain("2")}, {plain("3")}}}));
}

namespace corvane::core {
namespace {

// The preview and the editor's highlighting read Markdown on threads of their own, and the
// first of each may come at the same moment in a program that has read none yet: each thread's
// text reads as it does alone.
TEST(MarkdownReading, ThePreviewAndTheHighlightingReadAtOnceFromTheStart) {
    const std::string text = "# Title\n\n| a | b |\n|---|---|\n| 1 | ~~2~~ |\n\n- [x] done\n";
    constexpr int threads = 8;
    // Set to the full count before the first thread exists, so that no thread can pass the gate
    // until all eight have arrived.
    std::atomic<int> waiting{threads};
    // Sized beforehand with one slot per thread: each thread writes its own element and nothing
    // reallocates, so no lock is needed.
    std::vector<std::size_t> blocks(threads);
    std::vector<std::size_t> spans(threads);
    std::vector<std::thread> readers;
    // The index is captured by value because the loop goes on changing it while the threads run;
    // the rest is shared by reference and outlives them through the joins below.
    for (int index = 0; index < threads; ++index)
        readers.emplace_back([&, index] {
            // All start together, so that the first reads of both kinds meet.
            --waiting;
            // Spins instead of sleeping, so that the threads leave the gate as close together as
            // possible.
            while (waiting.load() > 0) {
            }
            if (index % 2 == 0)
                blocks[index] = MarkdownPreview(text).blocks.size();
            else
                spans[index] = MarkdownHighlighter::spans(text).size();
        });
    // Joining comes before the slots are read; it is also what makes the threads' writes visible
    // here.
    for (auto &reader : readers)
        reader.join();
    for (int index = 0; index < threads; ++index) {
        if (index % 2 == 0)
            EXPECT_EQ(blocks[index], MarkdownPreview(text).blocks.size()) << index;
        else
            EXPECT_EQ(spans[index], MarkdownHighlighter::spans(text).size()) << index;
    }
}

} // namespace
} // namespace corvane::core
