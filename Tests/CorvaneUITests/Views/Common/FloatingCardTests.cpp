#include "Views/Common/Animations.h"

#include "CorvaneUI/Views/Common/FloatingCard.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

// A card with one line in it, shown and hidden by the test.
class LinePanel : public FloatingCard {
public:
    LinePanel(QWidget &host, const QString &name, int layer)
        : FloatingCard(host, name, 580, 80, 16, layer) {
        start();
    }

protected:
    void build() override {
        auto *line = new QLabel(QStringLiteral("a line"), card());
        line->setFixedHeight(120);
        cardColumn()->addWidget(line);
    }
    void renderVisibility() override {}
    void renderRows() override {}
    void renderChrome() override {}
    void renderSelection() override {}
    void scrimClicked() override {}
};

double opacityOf(const QWidget &widget) {
    const auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget.graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// The picture of a panel on its way out, if one is.
QWidget *leaving(const QWidget &host, const QString &name) {
    return host.findChild<QWidget *>(name + QStringLiteral("Leaving"), Qt::FindDirectChildrenOnly);
}

// Where each running animation under `root` of the property goes from and to.
std::vector<std::pair<QVariant, QVariant>> runs(const QObject &root, const char *property) {
    std::vector<std::pair<QVariant, QVariant>> found;
    for (QPropertyAnimation *animation : testing::runningAnimations(root))
        if (animation->propertyName() == property) {
            EXPECT_EQ(animation->duration(), 120) << property;
            found.emplace_back(animation->startValue(), animation->endValue());
        }
    return found;
}

void dropLetGoWidgets() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Host {
    QWidget window;
    LinePanel *panel;
    Host() : panel(new LinePanel(window, QStringLiteral("line"), 0)) {
        window.resize(900, 600);
        window.show();
    }
};

// The card comes down from above the top edge to 80 points while it fades in, over 0.12 s, and
// goes back up the same way while it fades out; at rest it paints without a fade.
TEST(FloatingCard, ComesDownFromTheTopEdgeFadingInAndLeavesTheSameWay) {
    Host h;
    h.panel->present();
    QFrame *card = h.panel->card();
    const int height = card->height();
    const int x = (900 - 580) / 2;
    EXPECT_EQ(runs(h.window, "pos"),
              (std::vector<std::pair<QVariant, QVariant>>{{QPoint(x, -height), QPoint(x, 80)}}));
    EXPECT_EQ(runs(h.window, "opacity"), (std::vector<std::pair<QVariant, QVariant>>{{0.0, 1.0}}));
    EXPECT_EQ(card->pos(), QPoint(x, -height)) << "out of sight above the top edge at first";
    testing::finishAnimations(h.window);
    EXPECT_EQ(card->pos(), QPoint(x, 80));
    EXPECT_EQ(h.panel->graphicsEffect(), nullptr) << "whole, it paints as it would unfaded";

    h.panel->dismiss();
    EXPECT_TRUE(h.panel->isHidden()) << "the panel itself goes at once, with its keyboard";
    QWidget *picture = leaving(h.window, QStringLiteral("line"));
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_TRUE(picture->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(runs(*picture, "pos"),
              (std::vector<std::pair<QVariant, QVariant>>{{QPoint(x, 80), QPoint(x, -height)}}));
    EXPECT_EQ(runs(*picture, "opacity"), (std::vector<std::pair<QVariant, QVariant>>{{1.0, 0.0}}));
    testing::finishAnimations(h.window);
    dropLetGoWidgets();
    EXPECT_EQ(leaving(h.window, QStringLiteral("line")), nullptr) << "gone once faded";
}

// Shown again on its way out, the card comes back from where it had got to, and ends whole at
// its place; hidden on its way in, it leaves from where it had got to.
TEST(FloatingCard, ShownOrHiddenMidwayItTurnsBackFromWhereItWasAndEndsAtRest) {
    Host h;
    QFrame *card = h.panel->card();
    const int x = (900 - 580) / 2;
    h.panel->present();
    for (QPropertyAnimation *animation : testing::runningAnimations(h.window))
        animation->setCurrentTime(30);
    const double opacityIn = opacityOf(*h.panel);
    const QPoint placeIn = card->pos();
    ASSERT_GT(opacityIn, 0.0);
    ASSERT_LT(opacityIn, 1.0);
    ASSERT_LT(placeIn.y(), 80);

    h.panel->dismiss();
    QWidget *picture = leaving(h.window, QStringLiteral("line"));
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(runs(*picture, "pos").size(), 1u);
    EXPECT_EQ(runs(*picture, "pos").front().first, QVariant(placeIn));
    ASSERT_EQ(runs(*picture, "opacity").size(), 1u);
    EXPECT_DOUBLE_EQ(runs(*picture, "opacity").front().first.toDouble(), opacityIn);
    for (QPropertyAnimation *animation : testing::runningAnimations(*picture))
        animation->setCurrentTime(30);
    const double opacityOut = opacityOf(*picture);
    const QPoint placeOut = picture->findChild<QWidget *>()->pos();

    h.panel->present();
    dropLetGoWidgets();
    EXPECT_EQ(leaving(h.window, QStringLiteral("line")), nullptr)
        << "no second card on its way out beside the one coming back";
    ASSERT_EQ(runs(h.window, "pos").size(), 1u);
    EXPECT_EQ(runs(h.window, "pos").front(),
              std::make_pair(QVariant(placeOut), QVariant(QPoint(x, 80))));
    EXPECT_DOUBLE_EQ(opacityOf(*h.panel), opacityOut);
    testing::finishAnimations(h.window);
    EXPECT_TRUE(h.panel->isVisible());
    EXPECT_EQ(card->pos(), QPoint(x, 80));
    EXPECT_EQ(h.panel->graphicsEffect(), nullptr);
}

// With both panels up, the one of the higher layer lies uppermost, whichever came last.
TEST(FloatingCard, TheHigherLayerStaysUppermostWhicheverCameLast) {
    QWidget window;
    window.resize(900, 600);
    auto *lower = new LinePanel(window, QStringLiteral("lower"), 0);
    auto *upper = new LinePanel(window, QStringLiteral("upper"), 1);
    window.show();
    const auto uppermost = [&window] {
        QWidget *top = nullptr;
        for (QObject *child : window.children())
            if (auto *panel = qobject_cast<QWidget *>(child); panel && panel->isVisible())
                top = panel;
        return top ? top->objectName() : QString();
    };
    upper->present();
    lower->present();
    testing::finishAnimations(window);
    EXPECT_EQ(uppermost(), QStringLiteral("upper"));
    upper->dismiss();
    testing::finishAnimations(window);
    dropLetGoWidgets();
    upper->present();
    lower->present();
    EXPECT_EQ(uppermost(), QStringLiteral("upper"));
}

} // namespace
} // namespace corvane::ui
