#pragma once

#include <QPointer>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace corvane::ui {

// The card that the quick switcher and Open File float near the top of a window, over a faint
// scrim that covers the window's content and follows its size. A click on the scrim beside the
// card calls `onScrimClicked`. The panel's own parts go into `card()`. It comes down from the top
// edge as it fades in, and goes back up as it fades out.
class FloatingCard : public QWidget {
public:
    // How long the card takes to come or go.
    static constexpr int motionMilliseconds = 120;

    // `top`: the card's distance from the host's top; `side`: the least room at either side;
    // `layer`: while panels of two layers show, the higher one lies above.
    FloatingCard(QWidget &host, const QString &name, int width, int top, int side, int layer);

    QFrame *card() const { return card_; }
    // Shows the card over its host, noting the view that has the keyboard now.
    void present();
    // Hides the card; when the card had the keyboard, it goes back to the view that had it
    // before the card came, if that view is still shown. The panel goes at once, keyboard and
    // all; a picture of it goes on fading out over what it covered.
    void dismiss();
    // Places the card again after its content changed size.
    void followHost();
    // A thin line across the card between two of its parts.
    static QFrame *divider(QWidget *parent);

protected:
    // Builds the panel, places it, and from then on redraws each of its parts when what that
    // part read changes: whether it shows, its rows, the chrome around them, the selection.
    // Called once from the panel's constructor.
    void start();
    virtual void build() = 0;
    virtual void renderVisibility() = 0;
    virtual void renderRows() = 0;
    virtual void renderChrome() = 0;
    virtual void renderSelection() = 0;

    // The parts both panels are made of, so that they look alike.
    // The card's one column, edge to edge.
    QVBoxLayout *cardColumn();
    // The row at the card's top: the named symbol, then what the panel adds.
    static QHBoxLayout *searchRow(QWidget *parent, const char *symbol, QLabel **icon = nullptr);
    // The search field, without a frame and in a larger font; its keys pass through this card's
    // eventFilter first.
    QLineEdit *searchField(QWidget *parent);
    // A quiet line of text (the empty result, a notice) with room around it.
    static QLabel *quietLabel(QWidget *parent, int horizontal, int vertical);
    // A part set off by a divider above it: the divider is in place, the part's content goes
    // into the returned layout.
    static QWidget *dividedPart(QWidget *parent, QVBoxLayout **content);

    // Called on a click beside the card.
    virtual void scrimClicked() = 0;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

    QWidget &host_;

private:
    // Where the card stands at rest.
    QPoint restingPlace() const;
    void leave();
    void restack();

    QFrame *card_;
    QPointer<QWidget> keyboardBefore_;
    // The picture of the card on its way out, while it is.
    QPointer<QWidget> leaving_;
    int width_;
    int top_;
    int side_;
    int layer_;
};

} // namespace corvane::ui
