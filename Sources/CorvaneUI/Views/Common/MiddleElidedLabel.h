#pragma once

#include <QLabel>
#include <QString>

namespace corvane::ui {

// A one-line text cut in its middle to the room it has, so that both ends of a long name stay
// readable. It asks for no width of its own: the layout gives it what is left.
class MiddleElidedLabel : public QLabel {
public:
    explicit MiddleElidedLabel(QWidget *parent = nullptr);
    void setFullText(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QString full_;
};

} // namespace corvane::ui
