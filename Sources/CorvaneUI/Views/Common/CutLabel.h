#pragma once

#include <QLabel>

namespace corvane::ui {

// A plain-text label whose text wraps at the label's width and stops after a number of lines,
// the last one cut at its end with "…"; it breaks its text again whenever its width changes. The
// lines are set as the label's text, so a reader of `text()` sees what is shown.
class CutLabel : public QLabel {
public:
    explicit CutLabel(int maxLines, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return full_; }

    // The lines `text` takes at `width` in `font`, at most `maxLines` of them, joined with "\n";
    // its own line breaks count as breaks.
    static QString cut(const QString &text, const QFont &font, int width, int maxLines);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    int maxLines_;
    QString full_;
};

} // namespace corvane::ui
