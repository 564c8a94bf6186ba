#pragma once

#include <QPointer>
#include <QWidget>

class QFrame;

namespace corvane::ui {

// The card that the quick switcher and Open File float near the top of a window, over a faint
// scrim that covers the window's content and follows its size. A click on the scrim beside the
// card calls `onScrimClicked`. The panel's own parts go into `card()`.
class FloatingCard : public QWidget {
public:
    // `top`: the card's distance from the host's top; `side`: the least room at either side.
    FloatingCard(QWidget &host, const QString &name, int width, int top, int side);

    QFrame *card() const { return card_; }
    // Shows the card over its host, noting the view that has the keyboard now.
    void present();
    // Hides the card; when the card had the keyboard, it goes back to the view that had it
    // before the card came, if that view is still shown.
    void dismiss();
    // Places the card again after its content changed size.
    void followHost();
    // A thin line across the card between two of its parts.
    static QFrame *divider(QWidget *parent);

protected:
    // Called on a click beside the card.
    virtual void scrimClicked() = 0;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

    QWidget &host_;

private:
    QFrame *card_;
    QPointer<QWidget> keyboardBefore_;
    int width_;
    int top_;
    int side_;
};

} // namespace corvane::ui
