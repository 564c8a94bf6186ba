#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/App/FirstStop.h"
#include "CorvaneUI/Kit/Park.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Views/Sheets/StopSessionQuestion.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/WindowModel/TabClosing.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;

// The question waits for its answer over turns of the loop, and the window's model may go
// meanwhile: the answer then reaches nothing of it. While the window lives, any answer clears
// the question, and a session set while the question is up is not asked about as well.
TEST(StopSessionQuestion, TheAnswerReachesTheWindowOnlyWhileItsModelLives) {
    struct Case {
        const char *what;
        std::optional<int> answer;
        bool modelGoes;
    } cases[] = {
        {"Cancel, the model still there", 1, false},
        {"dismissed, the model still there", std::nullopt, false},
        {"Stop Process after the model went", 0, true},
        {"Cancel after the model went", 1, true},
    };
    for (const Case &c : cases) {
        ActionsFixture f;
        f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
        f.fixture.addSession("claude:b", "2024-03-01 11:00:00.000");
        Park answered;
        std::vector<AlertSpec> asked;
        // A first stop: the question explains, and says where the conversation goes.
        QTemporaryDir folder;
        DefaultsStore defaults(folder.filePath("defaults.json").toStdString());
        FirstStop firstStop(&defaults);
        WindowContext context = f.context(false);
        context.firstStop = &firstStop;
        context.ask = [&asked, &answered,
                       answer = c.answer](AlertSpec spec) -> QCoro::Task<std::optional<int>> {
            asked.push_back(std::move(spec));
            co_await answered;
            co_return answer;
        };
        auto model = std::make_unique<AppModel>(WindowID::primary(), std::move(context));
        model->setWindows(&f.fixture.peers);
        QObject owner;
        StopSessionQuestion::present(owner, {.ask = model->context().ask,
                                             .texts = ViewServices::sessionTexts(*model),
                                             .questions = model->questions(),
                                             .tabClosing = model->tabClosing()});
        model->questions().setStoppingSession(*f.fixture.store.session(key("claude:a")));
        f.settle();
        ASSERT_EQ(asked.size(), 1u) << c.what;
        EXPECT_EQ(asked.front().title, "Stop hello?") << c.what;
        EXPECT_EQ(asked.front().buttons, (std::vector<std::string>{"Stop Process", "Cancel"}))
            << c.what;
        EXPECT_EQ(asked.front().buttons[asked.front().defaultButton()], "Cancel")
            << c.what << ": Return never stops the process";
        EXPECT_NE(asked.front().body.find("The conversation stays in Recent Folders, and Resume "
                                          "picks it up again."),
                  std::string::npos)
            << c.what
            << ": the question waits for where the conversation goes: " << asked.front().body;
        model->questions().setStoppingSession(*f.fixture.store.session(key("claude:b")));
        f.settle();
        EXPECT_EQ(asked.size(), 1u) << c.what << ": one question at a time";

        if (c.modelGoes) {
            model.reset();
            f.settle();
        }
        answered.wake();
        f.settle();
        EXPECT_EQ(asked.size(), 1u) << c.what;
        if (model) {
            EXPECT_FALSE(model->questions().stoppingSession()) << c.what << ": answered";
        }
    }
}

// The alert is about the session it names: another stop asked for while it is up does not take
// its answer, so Stop Process stops the run the alert was about and no other.
TEST(StopSessionQuestion, TheAnswerStopsTheRunTheAlertNamed) {
    ActionsFixture f;
    f.runner.runner->start();
    f.settle();
    f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    f.fixture.addSession("claude:b", "2024-03-01 11:00:00.000");
    f.recordRun("claude:a", 1);
    f.recordRun("claude:b", 2);
    Park answered;
    std::vector<AlertSpec> asked;
    WindowContext context = f.context();
    context.ask = [&asked, &answered](AlertSpec spec) -> QCoro::Task<std::optional<int>> {
        asked.push_back(std::move(spec));
        co_await answered;
        co_return 0; // Stop Process
    };
    auto model = std::make_unique<AppModel>(WindowID::primary(), std::move(context));
    model->setWindows(&f.fixture.peers);
    QObject owner;
    StopSessionQuestion::present(owner, {.ask = model->context().ask,
                                         .texts = ViewServices::sessionTexts(*model),
                                         .questions = model->questions(),
                                         .tabClosing = model->tabClosing()});
    model->questions().setStoppingSession(*f.fixture.store.session(key("claude:a")));
    f.settle();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().title, "Stop hello?");
    model->questions().setStoppingSession(*f.fixture.store.session(key("claude:b")));
    f.settle();

    answered.wake();
    f.settle();
    EXPECT_TRUE(f.runner.processes->log.has("hang up " + testing::executionID(1).description()));
    EXPECT_FALSE(f.runner.processes->log.has("hang up " + testing::executionID(2).description()))
        << "the session asked for while the alert was up is not stopped unasked";
    EXPECT_FALSE(model->questions().stoppingSession());
    model.reset();
    f.settle();
}

} // namespace
} // namespace corvane::ui
