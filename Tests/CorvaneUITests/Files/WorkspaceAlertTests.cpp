/*
 * Pins how an alert's id is put together, since the id tells one question from another. The first
 * test compares the ids of alerts of many kinds with their full text. The second looks at what
 * must and must not change an id: other sources of a drop do, other unsaved names in a removal do
 * not.
 */
#include "Files/FileServicesFixture.h"

#include "CorvaneUI/Files/Workspace/WorkspaceAlert.h"

#include "model/CorvaneError.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace corvane::ui::testing {
namespace {

using namespace std::string_literals;
using Alert = WorkspaceAlert;

// Each question's id is its kind and its subject: a file's computer (empty for this one), ":" and
// its path; lists of paths joined by NUL.
TEST(WorkspaceAlert, EachIdIsItsKindAndItsSubject) {
    FileServicesFixture f;
    const BufferStore::Buffer buffer = f.open(f.write("notes.txt", "x"));
    ASSERT_TRUE(buffer);
    // The file is on this computer, so the part before the colon is empty. The path is read from
    // the buffer, which is where the alert gets it too.
    const std::string key = ":" + buffer->id().path;
    const MachineID lab = MachineID::fromIdentity("lab");
    const CorvaneError error = CorvaneError::fileNotOpened("/p/a.txt", "it does not exist");
    Removal removal;
    // Both entries lie on the same computer, and the id names it once, ahead of the paths.
    removal.entries = {{lab, "/srv/a"}, {lab, "/srv/b"}};
    removal.machine = lab;
    DropClash clash;
    clash.folder = {std::nullopt, "/p/in"};
    clash.sources = {"/q/one", "/q/two"};
    // The s suffix on the last two keeps the whole literal, NUL included; a string made from a
    // plain literal would end at the NUL. Failed and FailedOnMachine give the same id for the same
    // error, as the added advice is no part of it.
    const std::vector<std::pair<Alert, std::string>> cases = {
        {{Alert::CloseUnsaved{buffer}}, "close:" + key},
        {{Alert::Overwrite{buffer, false, {}}}, "overwrite:" + key},
        {{Alert::SplitHardLink{buffer, 2, false, {}}}, "link:" + key},
        {{Alert::DropAccessList{buffer, false, {}}}, "acl:" + key},
        {{Alert::Failed{error}}, "failed:" + error.userMessage()},
        {{Alert::FailedOnMachine{error, "Connect it first."}}, "failed:" + error.userMessage()},
        {{Alert::NewFile{{std::nullopt, "/p"}}}, "new::/p"},
        {{Alert::NewFolder{{lab, "/srv"}}}, "folder:" + lab.rawValue() + ":/srv"},
        {{Alert::Remove{removal}}, "remove:" + lab.rawValue() + ":/srv/a\0/srv/b"s},
        {{Alert::ReplaceOnDrop{clash}}, "drop::/p/in:/q/one\0/q/two"s},
    };
    for (const auto &[alert, id] : cases)
        EXPECT_EQ(alert.id(), id);
}

// Two drops of as many items onto one folder are two questions; the same removal asked twice is
// one.
TEST(WorkspaceAlert, DropsOfAsManyItemsTellApartAndARemovalAskedAgainDoesNot) {
    DropClash first;
    first.folder = {std::nullopt, "/p/in"};
    first.sources = {"/q/one", "/q/two"};
    first.taken = {"one", "two"};
    DropClash second = first;
    second.sources = {"/r/one", "/r/two"};
    // The subjects are equal, so a subject alone could not tell these drops apart; the sources in
    // the id do.
    EXPECT_EQ(first.subject(), second.subject());
    EXPECT_NE(Alert{Alert::ReplaceOnDrop{first}}.id(), Alert{Alert::ReplaceOnDrop{second}}.id());

    Removal removal;
    removal.entries = {{std::nullopt, "/p/a"}, {std::nullopt, "/p/b"}};
    Removal again = removal;
    // Only the unsaved names differ from the first removal, and they stay out of the id.
    again.unsaved = {"a"};
    EXPECT_EQ(Alert{Alert::Remove{removal}}.id(), Alert{Alert::Remove{again}}.id());
    // Two colons stand together because the computer between them is empty for local entries.
    EXPECT_EQ(Alert{Alert::Remove{removal}}.id(), "remove::/p/a\0/p/b"s);
}

} // namespace
} // namespace corvane::ui::testing
