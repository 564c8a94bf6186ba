#include "model/SearchText.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(SearchTextTest, FoldsCaseDiacriticsAndWidthAlike) {
    struct Case {
        const char *a;
        const char *b;
    };
    for (const Case &c : {
             Case{"café", "cafe\xCC\x81"}, // precomposed and decomposed accent
             Case{"café", "CAFE"},
             Case{"Build", "bUILD"},
             Case{"Ａｂ３", "ab3"},
             Case{"\u3000x", " x"}, // ideographic space
             Case{"Straße", "STRASSE"},
             Case{"Ångström", "angstrom"},
             Case{"İstanbul", "istanbul"}, // no Turkish locale
             Case{"ｶ", "カ"},
         }) {
        EXPECT_EQ(SearchText::fold(c.a), SearchText::fold(c.b)) << c.a << " / " << c.b;
    }
    EXPECT_EQ(SearchText::fold("Café Au Lait"), "cafe au lait");
    EXPECT_EQ(foldedForSearch("MiXeD"), SearchText::fold("MiXeD"));
}

// Text of ASCII alone folds on a path of its own: every ASCII character folds there as it does
// beside other characters.
TEST(SearchTextTest, FoldsAsciiAsWithinOtherText) {
    std::string ascii;
    for (int c = 0; c < 0x80; ++c)
        ascii += static_cast<char>(c);
    const std::string folded = SearchText::fold(ascii);
    EXPECT_EQ(SearchText::fold(ascii + "\u00C9"), folded + "e");
    EXPECT_EQ(SearchText::fold("\u00E9" + ascii), "e" + folded);
    EXPECT_EQ(SearchText::fold("Fix The BUILD_2 [now]"), "fix the build_2 [now]");
}

TEST(SearchTextTest, KeepsWhatIsNotCaseDiacriticOrWidth) {
    EXPECT_NE(SearchText::fold("resume"), SearchText::fold("resumes"));
    // A letter of its own, not an accented o.
    EXPECT_NE(SearchText::fold("ø"), SearchText::fold("o"));
    // An Indic vowel sign is part of the word, not an accent.
    EXPECT_NE(SearchText::fold("कु"), SearchText::fold("क"));
    EXPECT_EQ(SearchText::fold(""), "");
}

TEST(SearchTextTest, SplitsFoldedTextIntoLetterAndNumberRuns) {
    using Words = std::vector<std::string>;
    struct Case {
        const char *text;
        Words words;
    };
    for (const Case &c : {
             Case{"Fix the BUILD, now!", {"fix", "the", "build", "now"}},
             Case{"well-known v2.0", {"well", "known", "v2", "0"}},
             Case{"naïve 🚀 résumé", {"naive", "resume"}},
             Case{"go go\tgo\n", {"go", "go", "go"}},
             Case{"日本語。", {"日本語"}},
             Case{"", {}},
             Case{"?!... -- ()", {}},
         }) {
        EXPECT_EQ(SearchText::words(c.text), c.words) << c.text;
    }
}
