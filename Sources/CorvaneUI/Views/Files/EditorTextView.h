#pragma once

#include "CorvaneUI/Files/Buffers/EditorBufferView.h"
#include "CorvaneUI/Files/Editor/EditorPalette.h"

#include <QPlainTextEdit>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QTextDocument;

namespace corvane::ui {

class EditorBuffer;

// One view of a buffer's shared document: the text with a line-number ruler, the buffer's
// Markdown spans drawn as extra selections over the visible blocks (no document change, no undo
// entry), the editor palette, and the usual Linux editing keys. Each view keeps its own cursor
// and scroll position; typing in one shows in every view of the buffer.
class EditorTextView : public QPlainTextEdit, public EditorBufferView {
public:
    explicit EditorTextView(std::shared_ptr<EditorBuffer> buffer, QWidget *parent = nullptr);
    ~EditorTextView() override;

    // The room between the text and the view's edges: 4 points on either side and 6 above the
    // first line. The document's margin gives 4 all round and scrolls with the text; the view
    // keeps the other 2 above and below its viewport.
    static constexpr int insetWide = 4;
    static constexpr int insetHigh = 6;

    // Gives a new buffer's document the layout the views need, before any text goes in.
    static void prepareDocument(QTextDocument &document);
    // Whether the object is an editor's text view.
    static bool isEditors(QObject *object);

    void setPalette(const EditorPalette &palette);

    // Selects a line (from 1), or puts the caret at a column of it (from 1), and shows it: a line
    // already wholly in view stays where it is, one out of view comes to the middle.
    void showLine(std::int64_t line, std::optional<std::int64_t> column);
    // Selects the range and scrolls the line holding `top` to the top.
    void showPlace(Selection selection, int top);

    // Escape in the editor: the keyboard goes back to the terminal.
    std::function<void()> onEscape;
    std::function<void()> onFocused;

    // EditorBufferView.
    QObject *viewObject() override { return this; }
    bool hasMarkedText() const override { return composing_; }
    void unmarkText() override;
    void setTypingFont(const QFont &font) override;
    Selection selection() const override;
    void setSelection(Selection selection) override;
    void takeDocument(QTextDocument &document, std::vector<int> innerBreaks) override;

    // The ruler numbers the editor's lines: a line ended by U+2028 or U+0085 inside a block
    // has a number of its own.
    struct RulerLabel {
        std::int64_t number = 0;
        int y = 0;
        bool operator==(const RulerLabel &) const = default;
    };
    std::vector<RulerLabel> visibleLabels() const;
    QFont labelFont() const;
    // The editor's lines: the document's blocks and the lines ended inside them.
    std::int64_t lineCount() const;
    int rulerWidth() const;
    int rulerWidth(std::int64_t lines) const;
    void paintRuler(QPaintEvent *event);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applySpans();
    void followReadOnly();
    // The viewport beside a ruler of this width, inset from above and below by what the
    // document's margin does not give.
    void placeViewport(int rulerWidth);
    void updateRulerArea(const QRect &rect, int dy);
    // Numbers the lines of the document, whose raw text breaks inside blocks at `innerBreaks`,
    // and follows its edits.
    void followLines(QTextDocument &document, std::vector<int> innerBreaks);
    void linesChanged(int position, int removed, int added);
    void findInnerBreaks(QTextDocument &changed, int position, int added);
    // The 0-based editor line a document position lies on.
    std::int64_t lineAt(int position) const;
    // Whether the text between two positions lies wholly in the viewport, top to bottom.
    bool isWhollyVisible(int start, int end) const;

    std::shared_ptr<EditorBuffer> buffer_;
    QWidget *ruler_;
    std::optional<EditorPalette> palette_;
    bool composing_ = false;
    // While the buffer shows its first screen: the keys typed, replayed in order once the whole
    // document is in place, and the place asked for, which may lie beyond the first screen.
    std::vector<std::unique_ptr<QKeyEvent>> heldKeys_;
    std::function<void()> heldPlace_;
    // The positions of U+2028 and U+0085 in the shown document, in order, kept up with every
    // change of its text rather than found again for each drawing.
    std::vector<int> innerBreaks_;
    QMetaObject::Connection linesWatch_;
};

} // namespace corvane::ui
