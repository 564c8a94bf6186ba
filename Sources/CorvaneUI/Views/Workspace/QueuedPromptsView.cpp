/*
 * Lists waiting prompts under a heading, all in shades of one ink. present builds the list anew on
 * each call: it removes the old rows, asks for the title, and stays hidden when there is none.
 * Each prompt becomes a PromptRow, a cut label on a painted ground. prompts reads the labels back
 * from the layout, which is the only record of the rows.
 */
#include "CorvaneUI/Views/Workspace/QueuedPromptsView.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/CutLabel.h"
#include "CorvaneUI/Views/Workspace/SessionPreviewPresentation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

constexpr int promptLines = 2;
constexpr int promptGroundRadius = 5;

// The opacity replaces the alpha the ink came with; it is not multiplied by it.
QColor inkAt(QColor ink, double opacity) {
    ink.setAlphaF(float(opacity));
    return ink;
}

void setInk(QLabel &label, const QColor &ink) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, ink);
    label.setPalette(palette);
}

// The scale is relative to the font passed in: 13 points at 0.92 become 11.96.
QFont sizedBy(QFont font, double scale) {
    font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

// One waiting prompt on its rounded ground.
class PromptRow final : public QWidget {
public:
    PromptRow(const QueuedPrompt &prompt, const QColor &ink) : text_(new CutLabel(promptLines)) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 6, 10, 6);
        text_->setFont(sizedBy(text_->font(), 0.92));
        setInk(*text_, inkAt(ink, 0.8));
        text_->setFullText(toQString(prompt.text));
        // The accessible name is taken from the full text, so it does not depend on where the two
        // lines cut it.
        text_->setAccessibleName(text_->fullText());
        layout->addWidget(text_);
        ground_ = inkAt(ink, 0.06);
    }
    CutLabel *text() const { return text_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath ground;
        ground.addRoundedRect(QRectF(rect()), promptGroundRadius, promptGroundRadius);
        painter.fillPath(ground, ground_);
    }

private:
    CutLabel *text_;
    QColor ground_;
};

} // namespace

QueuedPromptsView::QueuedPromptsView(QWidget *parent)
    : QWidget(parent), symbol_(new QLabel), title_(new QLabel), rows_(new QVBoxLayout) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 10, 18, 10);
    layout->setSpacing(6);
    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(4);
    title_->setFont(sizedBy(title_->font(), 0.85));
    title_->setTextFormat(Qt::PlainText);
    heading->addWidget(symbol_);
    heading->addWidget(title_);
    heading->addStretch(1);
    layout->addLayout(heading);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(6);
    layout->addLayout(rows_);
    hide();
}

void QueuedPromptsView::present(const std::vector<QueuedPrompt> &prompts, const QColor &ink) {
    // takeAt gives up the layout item but leaves its widget a child of this view, so both are
    // deleted. Taking index 0 until it returns null empties the layout.
    while (QLayoutItem *item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto title = SessionPreviewPresentation::queuedTitle(prompts.size());
    setVisible(title.has_value());
    // The old rows are already gone here, so while the view is hidden prompts returns an empty
    // list.
    if (!title)
        return;
    const QColor heading = inkAt(ink, 0.55);
    title_->setText(toQString(*title));
    setInk(*title_, heading);
    // The symbol is as tall as a line of the title and so follows its font.
    const int side = title_->fontMetrics().height();
    symbol_->setPixmap(Icons::tinted("text.line.first.and.arrowtriangle.forward", side, heading));
    // Read as one: the title and the prompts together.
    QString spoken = title_->text();
    // Prompts "a" and "b" make the accessible name the title followed by ", a, b".
    for (const QueuedPrompt &prompt : prompts) {
        auto *row = new PromptRow(prompt, ink);
        rows_->addWidget(row);
        spoken += QStringLiteral(", ") + row->text()->fullText();
    }
    setAccessibleName(spoken);
}

std::vector<CutLabel *> QueuedPromptsView::prompts() const {
    std::vector<CutLabel *> shown;
    // PromptRow declares no Q_OBJECT, which qobject_cast would need, so the rows are recognised by
    // dynamic_cast.
    for (int i = 0; i < rows_->count(); ++i)
        if (auto *row = dynamic_cast<PromptRow *>(rows_->itemAt(i)->widget()))
            shown.push_back(row->text());
    return shown;
}

} // namespace corvane::ui
