#pragma once

#include <vector>

class QFont;
class QObject;
class QTextDocument;

namespace corvane::ui {

// What a buffer asks of a text view that shows it. The editor's text views implement it; the
// buffer holds them weakly through their object, so a view freed without detaching drops out.
class EditorBufferView {
public:
    virtual ~EditorBufferView() = default;

    // The view as a QObject, to follow its life.
    virtual QObject *viewObject() = 0;
    // An input method's composition is under way in the view.
    virtual bool hasMarkedText() const = 0;
    // Ends the composition, keeping what was composed so far.
    virtual void unmarkText() = 0;
    // The font of what the user types next.
    virtual void setTypingFont(const QFont &font) = 0;

    // The selection as document positions, anchor first.
    struct Selection {
        int anchor = 0;
        int position = 0;
    };
    virtual Selection selection() const = 0;
    virtual void setSelection(Selection selection) = 0;

    // Shows the buffer's whole document in place of its first screen, keeping the place, the
    // selection and the keyboard focus. `innerBreaks` are where its raw text holds U+2028 and
    // U+0085 (BufferText::innerBreaks), which the buffer has found already.
    virtual void takeDocument(QTextDocument &document, std::vector<int> innerBreaks) = 0;
};

} // namespace corvane::ui
