/*
 * Checks the alert shown when the data folder can't be written to, over a table of errno values.
 * Each code is wrapped in a std::error_code and passed to SupportFolderAlert::spec with one fixed
 * folder, and the title, body and buttons that come back are compared.
 */
#include "CorvaneUI/App/SupportFolderAlert.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace corvane::ui {
namespace {

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(SupportFolderAlert, NamesTheFolderTheCauseAndWhatToDo) {
    const std::filesystem::path folder = "/home/me/.local/share/Corvane";
    struct Case {
        int code;
        std::string cause;
        std::string remedy;
    };
    // ENOSPC and EDQUOT expect the same texts, while EACCES and EPERM share a cause but need
    // different remedies.
    const Case cases[] = {
        {ENOSPC, "is full", "Free some space"},
        {EDQUOT, "is full", "Free some space"},
        {EACCES, "not allowed to write", "writable again"},
        {EPERM, "not allowed to write", "immutable"},
        {EROFS, "read-only", "once it can be written to"},
        {ENOTDIR, "could not be written to", "a folder you can write to"},
    };
    for (const Case &c : cases) {
        const std::error_code cause(c.code, std::generic_category());
        const AlertSpec alert = SupportFolderAlert::spec(folder, cause);
        EXPECT_EQ(alert.title, "Corvane can't start, because it can't write to its data folder.");
        EXPECT_TRUE(contains(alert.body, "\u201C/home/me/.local/share/Corvane\u201D"))
            << alert.body;
        EXPECT_TRUE(contains(alert.body, c.cause)) << alert.body;
        EXPECT_TRUE(contains(alert.body, c.remedy)) << alert.body;
        // Comparing with cause.message() rather than a literal keeps this independent of the C
        // library's wording.
        EXPECT_TRUE(contains(alert.body, cause.message())) << alert.body;
        EXPECT_EQ(alert.buttons, std::vector<std::string>{"Quit"});
    }
}

} // namespace
} // namespace corvane::ui
