#pragma once

#include "model/TerminalTheme.h"

#include <QWidget>

#include <functional>

namespace corvane::ui {

// A small card of sample terminal text in one theme: every piece in one of its colours, the
// prompt with the cursor block. It holds nothing but the theme it is given.
class ThemePreview : public QWidget {
public:
    explicit ThemePreview(QWidget *parent = nullptr);
    void setTheme(const TerminalTheme &theme);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TerminalTheme theme_ = TerminalTheme::corvaneDark();
};

// A well that shows one colour and opens Qt's colour dialog, reporting every colour picked.
class ColorWell : public QWidget {
public:
    explicit ColorWell(QWidget *parent = nullptr);
    void setColor(const ThemeColor &color);
    std::function<void(const ThemeColor &)> onPick;
    QSize sizeHint() const override { return {44, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ThemeColor color_;
};

} // namespace corvane::ui
