/*
 * These tests check what a window finds out about a session it is asked to stop: whether the
 * conversation is in the index, which list it will be found in and whether it can be resumed.
 * Setting the stopping session starts a look-up in the background, and its answer is stored as
 * stoppingConversation() if the question still stands when it arrives. The same look-up can also
 * be awaited directly through stoppedConversation(), which the table of cases uses.
 */
#include "WindowModel/SessionRows.h"
#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/WindowModel/WindowQuestions.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::SessionRow;
using testing::WindowFixture;

TEST(WindowQuestions, AStopQuestionLearnsWhereItsConversationGoes) {
    WindowFixture fixture;
    fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    auto window = fixture.makeWindow();
    WindowQuestions &questions = window->questions();

    questions.setStoppingSession(SessionRow{.key = "claude:a"}.summary());
    EXPECT_FALSE(questions.stoppingExplains()); // without a store the explanation counts as given
    // Nothing is known right after the question is set; the answer arrives during settle().
    EXPECT_FALSE(questions.stoppingConversation());
    fixture.settle();
    ASSERT_TRUE(questions.stoppingConversation());
    const StoppedConversation &found = *questions.stoppingConversation();
    EXPECT_TRUE(found.exists);
    EXPECT_TRUE(found.isInProjectList);
    EXPECT_EQ(found.list, "Recent Folders");
    ASSERT_TRUE(found.resumable);
    EXPECT_EQ(found.resumable->key().rawValue(), "claude:a");

    // A refreshed summary of the same session starts nothing new.
    QSignalSpy conversations(&questions, &WindowQuestions::stoppingConversationChanged);
    questions.setStoppingSession(SessionRow{.key = "claude:a", .name = "Renamed"}.summary());
    fixture.settle();
    EXPECT_EQ(conversations.count(), 0);

    // Clearing the question keeps what it found.
    questions.setStoppingSession(std::nullopt);
    fixture.settle();
    EXPECT_TRUE(questions.stoppingConversation());
}

// Clearing the question before the look-up ends leaves no question for the answer to belong to.
// Had it been cleared afterwards, the answer would have stayed.
TEST(WindowQuestions, ALateAnswerForAReplacedQuestionIsDropped) {
    WindowFixture fixture;
    fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    auto window = fixture.makeWindow();
    WindowQuestions &questions = window->questions();
    questions.setStoppingSession(SessionRow{.key = "claude:a"}.summary());
    questions.setStoppingSession(std::nullopt); // answered before the look-up ended
    fixture.settle();
    EXPECT_FALSE(questions.stoppingConversation());
}

// Carries the result out of the coroutine through found, which must therefore live until the
// look-up has ended.
QCoro::Task<> ask(WindowQuestions &questions, SessionSummary stopped, StoppedConversation *found) {
    std::optional<SessionSummary> noResume;
    *found = co_await questions.stoppedConversation(std::move(stopped), std::move(noResume));
}

TEST(WindowQuestions, WhereStoppedConversationsGo) {
    WindowFixture fixture;
    fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    auto window = fixture.makeWindow();
    struct Case {
        const char *why;
        SessionRow stopped;
        bool exists;
        bool inProjectList;
    };
    // Pinned sessions stay among the pins and so are not in the project list, but archiving
    // outweighs the pin: pinned and archived gives true again. A key that the index does not have,
    // such as that of a launch not yet bound to a session, gives false for both.
    const Case cases[] = {
        {"an ordinary session", {.key = "claude:a"}, true, true},
        {"a pinned session stays pinned", {.key = "claude:a", .isPinned = true}, true, false},
        {"pinned but archived",
         {.key = "claude:a", .isPinned = true, .isArchived = true},
         true,
         true},
        {"unknown to the index", {.key = "claude:zzz"}, false, false},
        {"a launch not bound yet",
         {.key = "launch:0a1b2c3d-0000-4000-8000-00000000abcd"},
         false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        StoppedConversation found;
        // The task is detached and not awaited, since a test body is no coroutine. settle() lets
        // it end before found goes out of scope.
        detach(ask(window->questions(), c.stopped.summary(), &found), "test");
        fixture.settle();
        EXPECT_EQ(found.exists, c.exists);
        EXPECT_EQ(found.isInProjectList, c.inProjectList);
        EXPECT_EQ(found.list, "Recent Folders");
    }
}

TEST(WindowQuestions, TheListIsAllFoldersWhenEarlierSessionsAreNotFolded) {
    WindowFixture fixture;
    fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    // The settings are declared ahead of the window because its context keeps a pointer to them,
    // and the window must be gone before they are.
    DefaultsStore defaults(std::string(fixture.folder.path().toStdString()) + "/defaults.json");
    AppSettings settings(defaults, fixture.folder.path().toStdString());
    settings.setFoldsEarlierSessions(false);
    WindowContext context = fixture.context();
    context.settings = &settings;
    AppModel window(WindowID::primary(), context);
    window.questions().setStoppingSession(SessionRow{.key = "claude:a"}.summary());
    fixture.settle();
    ASSERT_TRUE(window.questions().stoppingConversation());
    EXPECT_EQ(window.questions().stoppingConversation()->list, "All Folders");
}

} // namespace
} // namespace corvane::ui
