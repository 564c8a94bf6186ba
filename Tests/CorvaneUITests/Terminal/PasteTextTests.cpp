/*
 * Checks how text and file names are made ready for pasting into a terminal, each test comparing
 * one PasteText function with expected results. Preparing removes paste markers and control
 * characters first and adds its own markers last, so the only markers in the result are the added
 * ones.
 */
#include "CorvaneUI/Terminal/PasteText.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::ui {
namespace {

TEST(PasteText, StripsMarkersAndControlsBeforeWrapping) {
    struct Case {
        std::string text;
        bool bracketed;
        std::string prepared;
    };
    // Markers are removed until none is left: taking the inner one out of the split row joins its
    // halves into a new marker, which must go too. Line ends become one carriage return, tab and
    // DEL stay, and an invalid byte becomes U+FFFD. The row with a NUL states its length of 18, or
    // the text would end there.
    const std::vector<Case> cases{
        {"ls -l\n", false, "ls -l\r"},
        {"a\r\nb\nc\rd", false, "a\rb\rc\rd"},
        {"tab\there", false, "tab\there"},
        {"echo hi", true, "\x1b[200~echo hi\x1b[201~"},
        // A paste cannot end the bracketed paste early, even with the marker split up.
        {"x\x1b[201~rm -rf ~\n", true, "\x1b[200~xrm -rf ~\r\x1b[201~"},
        {"\x1b[20\x1b[201~1~; evil", true, "\x1b[200~; evil\x1b[201~"},
        {"\x1b[200~inner\x1b[201~", false, "inner"},
        {std::string("bell\x07nul\x00\x1b]52;c;x\x07", 18), false, "bellnul]52;c;x"},
        {"c1 \xc2\x9b"
         "31m and \xc2\x85",
         false, "c1 31m and "},
        {"del\x7fkept", false, "del\x7fkept"},
        {"caf\xc3\xa9 \xf0\x9f\x98\x80", false, "caf\xc3\xa9 \xf0\x9f\x98\x80"},
        {"bad \xff byte", false, "bad \xef\xbf\xbd byte"},
        {"", true, "\x1b[200~\x1b[201~"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PasteText::prepare(c.text, c.bracketed), c.prepared) << c.text;
}

TEST(PasteText, EscapesShellSpecialCharactersOfPaths) {
    struct Case {
        std::string path;
        std::string escaped;
    };
    // Each special character gets one backslash, white space included, while non-ASCII letters
    // stay as they are.
    const std::vector<Case> cases{
        {"/tmp/plain-name_1.txt", "/tmp/plain-name_1.txt"},
        {"/tmp/with space", "/tmp/with\\ space"},
        {"a'b\"c$d`e", "a\\'b\\\"c\\$d\\`e"},
        {"!#&()*;<>?[]\\{}|~", "\\!\\#\\&\\(\\)\\*\\;\\<\\>\\?\\[\\]\\\\\\{\\}\\|\\~"},
        {"t\tn\n", "t\\\tn\\\n"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PasteText::shellEscaped(c.path), c.escaped) << c.path;
}

// DEL counts as a control character here, although prepare keeps it, and so does U+009B in its
// two-byte UTF-8 form.
TEST(PasteText, FindsControlCharactersInNames) {
    EXPECT_FALSE(PasteText::holdsControlCharacters("/home/me/notes (1).md"));
    EXPECT_TRUE(PasteText::holdsControlCharacters("/tmp/a\nb"));
    EXPECT_TRUE(PasteText::holdsControlCharacters("/tmp/\x1b[31mred"));
    EXPECT_TRUE(PasteText::holdsControlCharacters("/tmp/\xc2\x9b"
                                                  "x"));
    EXPECT_TRUE(PasteText::holdsControlCharacters("/tmp/del\x7f"));
}

} // namespace
} // namespace corvane::ui
