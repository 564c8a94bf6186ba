#pragma once

#include <QWidget>

#include <string>

class QLabel;

namespace corvane::ui {

// A centred symbol, title and description: what a pane shows when it has nothing to show.
class EmptyStateView : public QWidget {
public:
    explicit EmptyStateView(QWidget *parent = nullptr);

    void set(const std::string &symbol, const std::string &title, const std::string &description);
    QString titleText() const;
    QString descriptionText() const;
    QLabel *descriptionLabel() const { return description_; }

private:
    QLabel *symbol_;
    QLabel *title_;
    QLabel *description_;
};

} // namespace corvane::ui
