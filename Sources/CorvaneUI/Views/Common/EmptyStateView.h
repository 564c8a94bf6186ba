#pragma once

#include <QWidget>

class QResizeEvent;
class QShowEvent;

#include <string>

class QLabel;

namespace corvane::ui {

// A centred symbol, title and description: what a pane shows when it has nothing to show.
class EmptyStateView : public QWidget {
public:
    explicit EmptyStateView(QWidget *parent = nullptr);

    void set(const std::string &symbol, const std::string &title, const std::string &description);
    QString titleText() const;
    QLabel *descriptionLabel() const { return description_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The advice takes the width the pane has, up to a readable measure, and the height its
    // lines need at that width.
    void fitDescription();

    QLabel *symbol_;
    QLabel *title_;
    QLabel *description_;
};

} // namespace corvane::ui
