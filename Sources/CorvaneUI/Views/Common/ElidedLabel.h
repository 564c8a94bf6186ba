#pragma once

#include <QLabel>
#include <QString>

namespace corvane::ui {

// A one-line text cut to the room it has, with "…" where `mode` says: in the middle, so that
// both ends of a long name stay readable, or at the head, so that its end does. It asks for no
// width of its own (its horizontal policy is Ignored): the layout gives it what is left. Given
// another policy, it wants its whole text's width and may be squeezed to none.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);
    void setFullText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();
    Qt::TextElideMode mode_;
    QString full_;
};

} // namespace corvane::ui
