#include "Platform/ShownMessageBox.h"

#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Platform/Widgets/ModalAlert.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

QCoro::Task<> askInto(AlertSpec spec, std::optional<int> *answer, bool *answered,
                      QWidget *parent = nullptr) {
    *answer = co_await ModalAlert::ask(std::move(spec), parent);
    *answered = true;
}

QCoro::Task<> tellInto(AlertSpec spec, std::optional<int> *answer, bool *answered, QWidget *parent,
                       QList<QAction *> keys = {}) {
    *answer = co_await ModalAlert::tell(std::move(spec), parent, nullptr, std::move(keys));
    *answered = true;
}

TEST(ModalAlert, AnswersTheChosenButtonsIndexOrNothingWhenClosed) {
    for (const int choose : {0, 2, -1}) {
        std::optional<int> answer;
        bool answered = false;
        detach(askInto({"Title", "Body", {"Save", "Don’t Save", "Cancel"}}, &answer, &answered),
               "ask");
        EventLoop::drain();
        QMessageBox *box = testing::shownMessageBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Title");
        ASSERT_EQ(box->buttons().size(), 3);
        EXPECT_FALSE(answered); // no nested loop: the question waits
        if (choose >= 0) {
            auto *button = qobject_cast<QPushButton *>(box->buttons().at(0));
            for (QAbstractButton *candidate : box->buttons())
                if (candidate->text() == QString::fromUtf8(choose == 0 ? "Save" : "Cancel"))
                    button = qobject_cast<QPushButton *>(candidate);
            button->click();
        } else {
            box->reject();
        }
        EventLoop::drain();
        EXPECT_TRUE(answered);
        EXPECT_EQ(answer, choose >= 0 ? std::optional(choose) : std::nullopt);
    }
}

// The keys answer as the buttons do: Return the first button that is not destructive, Escape the
// one titled "Cancel"; a question without one stays up on Escape rather than answering something
// unasked. A Return meant for something else never stops, deletes or closes what it asks about.
TEST(ModalAlert, ReturnPressesTheFirstButtonNotDestructiveAndEscapeTheCancelOne) {
    struct Case {
        std::vector<std::string> buttons;
        std::vector<std::size_t> destructive;
        Qt::Key key;
        std::optional<int> answer;
    };
    const Case cases[] = {
        {{"Save", "Don’t Save", "Cancel"}, {1}, Qt::Key_Escape, 2},
        {{"Save", "Don’t Save", "Cancel"}, {1}, Qt::Key_Return, 0},
        {{"Quit", "Stop It and Quit", "Cancel"}, {}, Qt::Key_Return, 0},
        {{"Stop Process", "Cancel"}, {0}, Qt::Key_Return, 1},
        {{"Delete Project", "Cancel"}, {0}, Qt::Key_Escape, 1},
        {{"Close", "Keep"}, {}, Qt::Key_Escape, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.buttons.front() + (c.key == Qt::Key_Return ? " / Return" : " / Escape"));
        std::optional<int> answer;
        bool answered = false;
        detach(askInto({"Title", "Body", c.buttons, c.destructive}, &answer, &answered), "ask");
        EventLoop::drain();
        QMessageBox *box = testing::shownMessageBox();
        ASSERT_NE(box, nullptr);
        std::vector<std::string> order;
        for (QAbstractButton *button : box->buttons())
            order.push_back(button->text().toStdString());
        EXPECT_EQ(order, c.buttons) << "the buttons keep their order";
        QTest::keyClick(box, c.key);
        EventLoop::drain();
        EXPECT_EQ(answered, c.answer.has_value());
        EXPECT_EQ(answer, c.answer);
        if (!answered) {
            box->reject();
            EventLoop::drain();
        }
    }
}

// Over a window the question holds that window; without one it holds every window, since a
// dialog modal to no window's hierarchy would leave them all taking input. Either way it comes
// up in front and active, also when asked while no window of ours was (a quit on a signal).
TEST(ModalAlert, AQuestionComesUpInFrontAndHoldsItsWindowOrEveryWindow) {
    QWidget window;
    window.show();
    QWidget other;
    other.show();
    other.activateWindow();
    EventLoop::drain();
    for (QWidget *parent : {&window, static_cast<QWidget *>(nullptr)}) {
        SCOPED_TRACE(parent ? "over a window" : "over none");
        std::optional<int> answer;
        bool answered = false;
        detach(askInto({"Quit?", "Body", {"Quit", "Cancel"}}, &answer, &answered, parent), "ask");
        EventLoop::drain();
        QMessageBox *box = testing::shownMessageBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowModality(), parent ? Qt::WindowModal : Qt::ApplicationModal);
        EXPECT_EQ(QApplication::activeModalWidget(), box);
        EXPECT_TRUE(QTest::qWaitForWindowActive(box)) << "left behind the windows";
        box->reject();
        EventLoop::drain();
        EXPECT_TRUE(answered);
    }
}

// What the application says by itself comes up in front over its window as a question does, but
// holds nothing: the window goes on taking input, and the keys given work from the alert.
TEST(ModalAlert, AnAlertOfTheApplicationsOwnComesUpInFrontAndHoldsNothing) {
    QWidget window;
    window.show();
    QWidget other;
    other.show();
    other.activateWindow();
    EventLoop::drain();
    QAction key;
    key.setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q));
    int pressed = 0;
    QObject::connect(&key, &QAction::triggered, [&pressed] { ++pressed; });
    std::optional<int> answer = 0;
    bool answered = false;
    detach(tellInto({"Title", "Body", {"OK"}}, &answer, &answered, &window, {&key}), "tell");
    EventLoop::drain();
    QMessageBox *box = testing::shownMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), &window);
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(box)) << "left behind the windows";
    QTest::keyClick(box, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(answered);
    box->reject();
    EventLoop::drain();
    EXPECT_TRUE(answered);
    EXPECT_EQ(answer, std::nullopt);
}

// An alert over a window that goes (closed beside the alert, once nothing holds it) answers
// nothing, rather than leaving whoever waits on it waiting for good.
TEST(ModalAlert, AnAlertWhoseWindowGoesAnswersNothing) {
    const struct {
        const char *name;
        bool told;
    } ways[] = {{"a question", false}, {"an alert of the application's own", true}};
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        auto *window = new QWidget;
        window->show();
        std::optional<int> answer = 0;
        bool answered = false;
        detach(way.told ? tellInto({"Title", "Body", {"OK"}}, &answer, &answered, window)
                        : askInto({"Title", "Body", {"OK"}}, &answer, &answered, window),
               "alert");
        EventLoop::drain();
        ASSERT_NE(testing::shownMessageBox(), nullptr);
        delete window;
        EventLoop::drain();
        EXPECT_TRUE(answered);
        EXPECT_EQ(answer, std::nullopt);
    }
}

// A question with a paragraph under a short title (as the one before closing busy terminals)
// wraps the paragraph at a readable width, not in a column set by its two buttons.
TEST(ModalAlert, AParagraphWrapsAtAReadableWidth) {
    std::optional<int> answer;
    bool answered = false;
    const std::string body = "“vim” and “top” are running in the terminals of this session. "
                             "Closing the terminals ends those programs.";
    detach(askInto({"Close 2 Terminals?", body, {"Close", "Cancel"}}, &answer, &answered), "ask");
    EventLoop::drain();
    QMessageBox *box = testing::shownMessageBox();
    ASSERT_NE(box, nullptr);
    auto *text = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(text, nullptr);
    EXPECT_GE(text->width(), 400) << "lines of a readable length";
    auto *title = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(title, nullptr);
    EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()))
        << "the title on one line";
    box->reject();
    EventLoop::drain();
    EXPECT_TRUE(answered);
}

} // namespace
} // namespace corvane::ui
