#pragma once

#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::ui {

// The find bar of the editor and of the Markdown preview: find as you type, next and previous,
// replace and replace all (editable texts only), and finding the selection. Works on any text
// view through the cursor it is given, over QTextDocument::find.
class FindBar : public QWidget {
public:
    // What the bar searches.
    struct Target {
        std::function<QTextDocument *()> document;
        std::function<QTextCursor()> cursor;
        std::function<void(const QTextCursor &)> setCursor;
        std::function<bool()> isEditable;
        // Gives the keyboard back to the text when the bar closes.
        std::function<void()> focusText;
    };

    explicit FindBar(QWidget *parent = nullptr);

    void setTarget(Target target);
    void showFind();
    void showReplace();
    void hideBar();
    // Takes the selection as the text to find.
    void useSelection();
    // Moves to the next or previous match; true when one was found.
    bool findNext();
    bool findPrevious();
    // Replaces the match selected now, then finds the next one.
    void replace();
    // Replaces every match as one undo step; answers how many.
    int replaceAll();

    QString query() const;
    void setQuery(const QString &query);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool find(bool backward, bool fromStart);
    void updateCount();
    void setReplaceShown(bool shown);

    Target target_;
    QLineEdit *find_;
    QLineEdit *replaceWith_;
    QWidget *replaceRow_;
    QLabel *count_;
    QPushButton *replaceButton_;
    QPushButton *replaceAllButton_;
};

} // namespace corvane::ui
