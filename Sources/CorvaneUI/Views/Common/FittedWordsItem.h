#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QLabel;

namespace corvane::ui {

// A status bar item of a symbol with words beside it, in the secondary colour: it shows the
// widest of its wordings that fits the room the bar gives it, else the symbol alone, and fits
// again whenever that room changes.
class FittedWordsItem : public QWidget {
public:
    // `gap`: the room between the symbol and its words.
    FittedWordsItem(const std::string &symbol, int gap, QWidget *parent = nullptr);

    // The wordings from the widest to the narrowest; none leaves the symbol alone.
    void setWordings(std::vector<std::string> wordings);
    const QLabel *label() const { return words_; }
    // The widest wording that fits a width beside the symbol; empty for the symbol alone.
    QString labelFor(int width) const;
    // Room for the widest wording; the symbol alone at the least.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();
    int lineHeight() const;

    QLabel *symbol_;
    QLabel *words_;
    int gap_;
    std::vector<std::string> wordings_;
};

} // namespace corvane::ui
