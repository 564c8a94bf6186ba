/*
 * Searches a text document through callbacks and shows each match as the target's selection. The
 * bar remembers no match itself: find reads the target's cursor, searches from it and hands the
 * result back through setCursor, so next, previous and replace follow wherever the user has put
 * the cursor. Counting and replacing all walk the document from position 0 instead. Until
 * setTarget supplies the callbacks, searches find nothing; a target that gives document and cursor
 * must give setCursor too, as find calls it unchecked.
 */
#include "CorvaneUI/Views/Files/FindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::ui {

FindBar::FindBar(QWidget *parent)
    : QWidget(parent), find_(new QLineEdit), replaceWith_(new QLineEdit), replaceRow_(new QWidget),
      count_(new QLabel), replaceButton_(new QPushButton("Replace")),
      replaceAllButton_(new QPushButton("All")) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(4);
    auto *findRow = new QHBoxLayout;
    find_->setPlaceholderText("Find");
    find_->setClearButtonEnabled(true);
    auto *previous = new QPushButton("Previous");
    auto *next = new QPushButton("Next");
    auto *done = new QPushButton("Done");
    findRow->addWidget(find_, 1);
    findRow->addWidget(count_);
    findRow->addWidget(previous);
    findRow->addWidget(next);
    findRow->addWidget(done);
    column->addLayout(findRow);
    auto *replaceLayout = new QHBoxLayout(replaceRow_);
    replaceLayout->setContentsMargins(0, 0, 0, 0);
    replaceWith_->setPlaceholderText("Replace");
    replaceLayout->addWidget(replaceWith_, 1);
    replaceLayout->addWidget(replaceButton_);
    replaceLayout->addWidget(replaceAllButton_);
    column->addWidget(replaceRow_);
    replaceRow_->hide();
    // textEdited reports the user's edits only, so text set by setQuery does not move the
    // selection.
    connect(find_, &QLineEdit::textEdited, this, [this] {
        // Incremental: the search starts again where the current match starts.
        find(false, false);
        updateCount();
    });
    connect(find_, &QLineEdit::returnPressed, this, [this] { findNext(); });
    connect(next, &QPushButton::clicked, this, [this] { findNext(); });
    connect(previous, &QPushButton::clicked, this, [this] { findPrevious(); });
    connect(done, &QPushButton::clicked, this, &FindBar::hideBar);
    connect(replaceButton_, &QPushButton::clicked, this, &FindBar::replace);
    connect(replaceAllButton_, &QPushButton::clicked, this, [this] { replaceAll(); });
    hide();
}

void FindBar::setTarget(Target target) {
    target_ = std::move(target);
}

void FindBar::showFind() {
    setReplaceShown(false);
    show();
    find_->setFocus(Qt::ShortcutFocusReason);
    find_->selectAll();
    updateCount();
}

void FindBar::showReplace() {
    // Asked at each showing: a read-only target gets the find row alone.
    const bool editable = target_.isEditable && target_.isEditable();
    setReplaceShown(editable);
    show();
    find_->setFocus(Qt::ShortcutFocusReason);
    find_->selectAll();
    // Nothing here listens to the document, so the count is taken afresh in case the text changed
    // while the bar was hidden.
    updateCount();
}

void FindBar::setReplaceShown(bool shown) {
    replaceRow_->setVisible(shown);
}

void FindBar::hideBar() {
    hide();
    if (target_.focusText)
        target_.focusText();
}

void FindBar::useSelection() {
    if (!target_.cursor)
        return;
    // selectedText marks a break between blocks with U+2029 rather than a newline, hence the
    // separator used below: a selection of "foo", a break and "bar" searches for "foo".
    const QString selected = target_.cursor().selectedText();
    if (selected.isEmpty())
        return;
    // A selection over several lines is searched for up to its first break.
    setQuery(selected.section(QChar::ParagraphSeparator, 0, 0));
}

QString FindBar::query() const {
    return find_->text();
}

void FindBar::setQuery(const QString &query) {
    find_->setText(query);
    // setText does not emit textEdited, so the count has to be refreshed here.
    updateCount();
}

// A forward search starts at the end of the cursor's selection, a backward one at its start. With
// fromStart false, a forward search first drops back to the selection's start, so that a growing
// query can keep its match: with "ca" selected at 10 to 12, typing "t" searches from 10 and finds
// "cat" there, where a search from 12 would skip it.
bool FindBar::find(bool backward, bool fromStart) {
    if (!target_.document || !target_.cursor || query().isEmpty())
        return false;
    QTextDocument *document = target_.document();
    QTextCursor at = target_.cursor();
    if (!fromStart && !backward)
        at.setPosition(at.selectionStart());
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextCursor found = document->find(query(), at, flags);
    if (found.isNull()) {
        // Wrap around once.
        QTextCursor edge(document);
        // The second search covers the document from its far end, so a lone match that is already
        // selected is found again and counts as success.
        edge.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        found = document->find(query(), edge, flags);
    }
    if (found.isNull())
        return false;
    target_.setCursor(found);
    return true;
}

bool FindBar::findNext() {
    return find(false, true);
}

bool FindBar::findPrevious() {
    return find(true, true);
}

void FindBar::replace() {
    if (!target_.isEditable || !target_.isEditable() || !target_.cursor)
        return;
    QTextCursor current = target_.cursor();
    // Compared without case because find passes no case-sensitive flag. When the selection is not
    // a match, nothing is replaced and the call only moves to the next one.
    if (current.hasSelection() &&
        current.selectedText().compare(query(), Qt::CaseInsensitive) == 0) {
        current.insertText(replaceWith_->text());
        // The cursor is now behind the inserted text and must be handed back, since findNext
        // starts from the target's cursor; replacing "a" with "aa" therefore does not match its
        // own result next, unless the search wraps.
        target_.setCursor(current);
    }
    findNext();
    updateCount();
}

int FindBar::replaceAll() {
    if (!target_.isEditable || !target_.isEditable() || !target_.document || query().isEmpty())
        return 0;
    QTextDocument *document = target_.document();
    QTextCursor edit(document);
    // The edit block belongs to the document, so it also groups the insertions made through the
    // other cursors below.
    edit.beginEditBlock();
    int count = 0;
    QTextCursor found = document->find(query(), 0);
    while (!found.isNull()) {
        found.insertText(replaceWith_->text());
        ++count;
        // Goes on behind the inserted text, so a replacement that contains the query, such as "aa"
        // for "a", is not searched again and the loop ends.
        found = document->find(query(), found);
    }
    edit.endEditBlock();
    updateCount();
    return count;
}

void FindBar::updateCount() {
    if (!target_.document || query().isEmpty()) {
        count_->clear();
        return;
    }
    QTextDocument *document = target_.document();
    int count = 0;
    // Stops at 1000 to bound the work on each keystroke, so a text with 2500 matches reads "1000
    // matches". Each search resumes at the end of the last match, so overlaps are not counted:
    // "aa" occurs twice in "aaaa".
    for (QTextCursor found = document->find(query(), 0); !found.isNull() && count < 1000;
         found = document->find(query(), found))
        ++count;
    count_->setText(count == 0   ? QStringLiteral("No matches")
                    : count == 1 ? QStringLiteral("1 match")
                                 : QStringLiteral("%1 matches").arg(count));
    const bool editable = target_.isEditable && target_.isEditable();
    replaceButton_->setEnabled(editable && count > 0);
    replaceAllButton_->setEnabled(editable && count > 0);
}

void FindBar::keyPressEvent(QKeyEvent *event) {
    // The line edits leave Escape unhandled, so it arrives here from them as well; returning
    // without the base call keeps it from travelling on to the parent.
    if (event->key() == Qt::Key_Escape) {
        hideBar();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace corvane::ui
