/*
 * Draws the Open File card from the finder model and sends typing, arrow keys and clicks back to
 * it. build() makes the fixed widgets; the render methods copy the model's state into them, with
 * renderRows() discarding and remaking one FileResultRow per result. Results and selection are
 * read only while the finder is up and its model exists. The last visibility, focus request and
 * selection are remembered, so that opening, a repeated request and a moved selection can be told
 * from a plain redraw. Each row measures and paints its own text, cutting the folder to the room
 * the name leaves.
 */
#include "CorvaneUI/Views/Files/OpenFileView.h"
#include "CorvaneUI/Views/Common/BusySpinner.h"
#include "CorvaneUI/Views/Common/TextStyle.h"
#include "CorvaneUI/Views/Files/FileIcons.h"

#include "CorvaneUI/Files/Finders/OpenFileModel.h"
#include "CorvaneUI/Files/Finders/OpenFilePresentation.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

namespace {

namespace P = OpenFilePresentation;

constexpr int finderTop = 80;
constexpr int finderSide = 16;
// Over the switcher when both show.
constexpr int finderLayer = 1;
// Counts the retries after the first try: with 20 ms between them the last comes about 60 ms after
// the card shows.
constexpr int keyboardAttempts = 3;
constexpr int keyboardWaitMilliseconds = 20;
// folderRoom() and paintEvent() both step along the row by these sizes, and must go on doing so,
// or the folder is cut for a width it does not have.
constexpr int fileIconSide = 16;
constexpr int dotSide = 6;
constexpr int spacing = 8;

// `by` is in points and may be negative, but the result never falls below 7: with -1.5 a 10 point
// font becomes 8.5 and an 8 point one 7. A font sized in pixels reports -1 and so ends at 7 too.
QFont resized(QFont font, double by) {
    font.setPointSizeF(std::max(7.0, font.pointSizeF() + by));
    return font;
}

} // namespace

// --- The card ---

OpenFileView::OpenFileView(QWidget &host, WorkspaceFiles &files, const WindowMachines &machines)
    : FloatingCard(host, QStringLiteral("openFile"), P::cardWidth, finderTop, finderSide,
                   finderLayer),
      files_(files), machines_(machines) {
    // Called from this body because virtual calls reach this class's overrides only here, not
    // while the base is being constructed; files_ and machines_ are set by now as well.
    start();
}

void OpenFileView::build() {
    QFrame *panel = card();
    QVBoxLayout *column = cardColumn();

    QHBoxLayout *header = searchRow(panel, "doc.text.magnifyingglass");
    field_ = searchField(panel);
    // textEdited fires for the user's typing but not for setText(), so renderChrome() can write
    // the query into the field without sending it back to the model.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (files_.finders().finder)
            files_.finders().finder->setQuery(toStdString(text));
    });
    connect(field_, &QLineEdit::returnPressed, this,
            [this] { files_.finders().openFinderSelection(); });
    header->addWidget(field_, 1);
    busy_ = new BusySpinner(QStringLiteral("Loading"), panel);
    header->addWidget(busy_);
    column->addLayout(header);
    column->addWidget(FloatingCard::divider(panel));

    list_ = new QScrollArea(panel);
    list_->setFrameShape(QFrame::NoFrame);
    // The rows take the viewport's width, so a long folder is cut by its row and no sideways
    // scrolling is needed.
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolling or clicking in the list must not take the keyboard from the field, which handles
    // the arrow keys.
    list_->setFocusPolicy(Qt::NoFocus);
    rowsBox_ = new QWidget(list_);
    rowsBox_->setObjectName(QStringLiteral("openFileRows"));
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(6, 6, 6, 6);
    rowsLayout_->setSpacing(1);
    // Rows are inserted by index before this stretch, which stays last and takes up spare height
    // so that they stay packed at the top.
    rowsLayout_->addStretch(1);
    list_->setWidget(rowsBox_);
    column->addWidget(list_);

    empty_ = quietLabel(panel, 16, 16);
    empty_->setFont(TextStyle::callout(font()));
    column->addWidget(empty_);

    QVBoxLayout *noticeColumn = nullptr;
    // Hands back the column through its second argument, so the label can be added only after this
    // call. Hiding noticeLine_ later hides the whole part, label included.
    noticeLine_ = dividedPart(panel, &noticeColumn);
    notice_ = quietLabel(noticeLine_, 12, 6);
    notice_->setWordWrap(true);
    notice_->setFont(resized(font(), -1.5));
    noticeColumn->addWidget(notice_);
    column->addWidget(noticeLine_);
}

// None stands for a folder on this computer, or for no folder at all. A remote folder always gets
// some name, if only the general one, so the prompt and the empty line never pass it off as local.
std::optional<std::string> OpenFileView::machineName() const {
    const auto &root = files_.root().location();
    if (!root || !root->machine)
        return std::nullopt;
    return machines_.machineName(root->machine).value_or("another computer");
}

bool OpenFileView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == field_) {
        // A key that fieldKey() uses stops here; otherwise the field gets it as ordinary typing.
        if (event->type() == QEvent::KeyPress && fieldKey(*static_cast<QKeyEvent *>(event)))
            return true;
        // Escape belongs to the finder while it is up, not to a shortcut of the window.
        if (event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            // Once the override is accepted, Qt delivers Escape as a normal key press, which comes
            // back through this filter and reaches fieldKey().
            event->accept();
            return true;
        }
    }
    return FloatingCard::eventFilter(watched, event);
}

void OpenFileView::scrimClicked() {
    files_.finders().hideFinder();
}

// Compares the finder's state with what was last seen: opening shows the card, closing dismisses
// it, and a changed focus request while it stays up only takes the keyboard again.
void OpenFileView::renderVisibility() {
    const WorkspaceFiles &files = files_;
    const bool visible = files.finders().isFinderVisible();
    const int request = files.finders().finderFocusRequest();
    if (visible && !wasVisible_) {
        present();
        // Forgets the last session's selection, so the first renderSelection() after opening
        // records the current one and does not scroll.
        seenSelection_ = -1;
        takeKeyboard(0);
    } else if (!visible && wasVisible_) {
        dismiss();
    } else if (visible && request != seenFocusRequest_) {
        takeKeyboard(0);
    }
    wasVisible_ = visible;
    // Recorded while hidden too; otherwise a request made before opening would count as a new one
    // on the next redraw.
    seenFocusRequest_ = request;
}

void OpenFileView::renderRows() {
    // Read first, so that a finder made after the view was bound is followed once shown.
    const bool shown = files_.finders().isFinderVisible();
    const OpenFileModel *finder = files_.finders().finder.get();
    // Deleted later, not at once, because a click on a row can lead here while that row is still
    // handling its mouse press.
    for (FileResultRow *row : rows_)
        row->deleteLater();
    rows_.clear();
    if (!finder || !shown)
        return;
    const auto &results = finder->results();
    const auto &unsaved = finder->unsaved();
    const int selection = finder->selection();
    // Starts with the layout's margins, 6 above and 6 below, and adds 1 of spacing before every
    // row but the first. Three rows of 25 make 12 + 25 + 26 + 26 = 89.
    int height = 12;
    for (std::size_t at = 0; at < results.size(); ++at) {
        const auto &result = results[at];
        const bool isUnsaved =
            std::find(unsaved.begin(), unsaved.end(), result.path) != unsaved.end();
        auto *row = new FileResultRow(result.path, result.matched,
                                      static_cast<int>(at) == selection, isUnsaved, rowsBox_);
        connect(row, &FileResultRow::chosen, this,
                [this](const std::string &path) { files_.finders().openFinderResult(path); });
        // Old rows can still be in the layout until their deletion runs; inserting by index puts
        // the new ones ahead of them in ranked order.
        rowsLayout_->insertWidget(static_cast<int>(at), row);
        rows_.push_back(row);
        height += row->sizeHint().height() + (at == 0 ? 0 : 1);
    }
    list_->setVisible(!results.empty());
    // The list is as tall as its rows until P::listHeight, and scrolls from there on.
    list_->setFixedHeight(std::min(P::listHeight, height));
    card()->adjustSize();
}

void OpenFileView::renderChrome() {
    // Read first, so that a finder made after the view was bound is followed once shown.
    const bool shown = files_.finders().isFinderVisible();
    const OpenFileModel *finder = files_.finders().finder.get();
    const auto name = machineName();
    field_->setPlaceholderText(toQString(P::prompt(name)));
    if (!finder || !shown) {
        busy_->hide();
        noticeLine_->hide();
        return;
    }
    // Written only when different, because setText() moves the cursor to the end and would disturb
    // someone editing in the middle of the query.
    if (toStdString(field_->text()) != finder->query())
        field_->setText(toQString(finder->query()));
    busy_->setVisible(finder->isLoading());
    const bool empty = finder->results().empty();
    empty_->setVisible(empty);
    if (empty)
        empty_->setText(toQString(P::emptyText(finder->isLoading(), finder->query(), name)));
    // A notice left on a complete listing is not shown.
    const bool noticed = !finder->isComplete() && finder->notice();
    noticeLine_->setVisible(noticed);
    if (noticed)
        notice_->setText(toQString(*finder->notice()));
    card()->adjustSize();
}

void OpenFileView::renderSelection() {
    // Read first, so that a finder made after the view was bound is followed once shown.
    const bool shown = files_.finders().isFinderVisible();
    const OpenFileModel *finder = files_.finders().finder.get();
    if (!finder || !shown)
        return;
    const int selection = finder->selection();
    // A stored -1 means that nothing has been seen since the card opened, so it never counts as a
    // move.
    const bool moved = seenSelection_ >= 0 && selection != seenSelection_;
    seenSelection_ = selection;
    if (!moved || selection >= static_cast<int>(rows_.size()) || rows_.empty())
        return;
    // Only a move of the selection scrolls, not a new ranking. Rows are all one height, so the
    // row's place is known before the rebuilt stack is laid out.
    const int rowHeight = rows_.front()->sizeHint().height();
    // Puts the middle of the row at the middle of the viewport, by the same 6 margin and 1 spacing
    // as renderRows(). With rows of 25 and a viewport of 200, row 10 gives 6 + 260 + 12 - 100 =
    // 178; row 2 gives -30, which becomes 0 below.
    const int centre =
        6 + selection * (rowHeight + 1) + rowHeight / 2 - list_->viewport()->height() / 2;
    QScrollBar *bar = list_->verticalScrollBar();
    // No start value is set, so the glide begins wherever the bar stands, and the bar itself
    // limits the end to its range.
    auto *glide = new QPropertyAnimation(bar, "value", this);
    glide->setDuration(100);
    glide->setEasingCurve(QEasingCurve::OutQuad);
    glide->setEndValue(std::max(0, centre));
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

// True means the key is used up. Without a visible finder and a model every key is left alone.
bool OpenFileView::fieldKey(const QKeyEvent &event) {
    WorkspaceFiles &files = files_;
    if (!files.finders().isFinderVisible() || !files.finders().finder)
        return false;
    switch (event.key()) {
    case Qt::Key_Down:
        files.finders().finder->selectNext();
        return true;
    case Qt::Key_Up:
        files.finders().finder->selectPrevious();
        return true;
    case Qt::Key_Escape:
        files.finders().hideFinder();
        return true;
    default:
        return false;
    }
}

// The keyboard can be taken back right after the card appears (a terminal just given it, a
// window coming forward): try three times, a moment apart, while the card is up.
void OpenFileView::takeKeyboard(int round) {
    // Round 0 runs at once and rounds 1 to 3 only while the field still lacks the keyboard; round
    // 3 sets no further timer.
    field_->setFocus(Qt::OtherFocusReason);
    if (round >= keyboardAttempts)
        return;
    QPointer<OpenFileView> self(this);
    QTimer::singleShot(keyboardWaitMilliseconds, this, [self, round] {
        // Closing the card within the wait must end the tries, or the hidden field would pull the
        // keyboard from whatever has it now.
        if (!self || !self->files_.finders().isFinderVisible() || !self->isVisible() ||
            self->field_->hasFocus())
            return;
        self->takeKeyboard(round + 1);
    });
}

// --- One row ---

FileResultRow::FileResultRow(std::string path, std::vector<std::size_t> matched, bool isSelected,
                             bool isUnsaved, QWidget *parent)
    : QWidget(parent), path_(std::move(path)), matched_(std::move(matched)), selected_(isSelected),
      unsaved_(isUnsaved) {
    setFont(TextStyle::callout(font()));
    // A row keeps its line's height: past the list's limit the rows scroll rather than squeeze.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Reads path_, since the argument was moved from. Matched positions count along the whole
    // path, so the name passes its own offset and the folder 0.
    const P::RowPieces pieces = P::pieces(path_);
    name_ = glyphs(pieces.name, pieces.nameOffset);
    folder_ = glyphs(pieces.folder, 0);
    icon_ = FileIcons::icon(false, pieces.extension);
    setAccessibleName(toQString(path_));
    if (unsaved_)
        setAccessibleDescription(toQString(P::unsavedLabel));
    setCursor(Qt::PointingHandCursor);
}

// Splits each run into whole characters as the reader sees them, so that a letter and its
// combining accent are never cut apart. The letter e with a combining accent, then x, has
// boundaries at 2 and 3 and makes two glyphs. An empty run makes none.
std::vector<FileResultRow::Glyph> FileResultRow::glyphs(const std::string &text,
                                                        std::size_t offset) const {
    std::vector<Glyph> made;
    for (const P::Run &run : P::highlighted(text, offset, matched_)) {
        const QString wide = toQString(run.text);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, wide);
        qsizetype start = 0;
        while (finder.toNextBoundary() != -1) {
            made.push_back({wide.mid(start, finder.position() - start), run.bold});
            start = finder.position();
        }
    }
    return made;
}

// Adds up the glyphs one by one, exactly as paintEvent() advances, so that the measured and the
// painted width agree.
int FileResultRow::width(const std::vector<Glyph> &glyphs) const {
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics plain(font());
    const QFontMetrics heavy(bold);
    int total = 0;
    for (const Glyph &glyph : glyphs)
        total += (glyph.bold ? heavy : plain).horizontalAdvance(glyph.text);
    return total;
}

int FileResultRow::folderRoom() const {
    int used = 8 + fileIconSide + spacing + width(name_) + spacing;
    if (unsaved_)
        used += dotSide + spacing;
    // QWidget::width() is spelled out because this class's own width() hides it. In a row of 400
    // with a name of 100 and a dot, 8 + 16 + 8 + 100 + 8 + 14 = 154 is used, and 400 - 154 - 8
    // leaves 238.
    return std::max(0, QWidget::width() - used - 8);
}

// Keeps glyphs from the end while they fit beside the ellipsis: with an ellipsis of 10, glyphs of
// 8 and room for 50, the last five stay. When not even one fits, the ellipsis stands alone, even
// in no room; an empty folder stays empty.
std::vector<FileResultRow::Glyph> FileResultRow::elidedFolder(int room) const {
    if (width(folder_) <= room)
        return folder_;
    // The start of the folder gives way first: its end says where the file is.
    std::vector<Glyph> kept{{QStringLiteral("\u2026"), false}};
    const int ellipsis = width(kept);
    std::vector<Glyph> tail;
    int used = ellipsis;
    for (auto glyph = folder_.rbegin(); glyph != folder_.rend(); ++glyph) {
        const int advance = width({*glyph});
        if (used + advance > room)
            break;
        used += advance;
        tail.insert(tail.begin(), *glyph);
    }
    kept.insert(kept.end(), tail.begin(), tail.end());
    return kept;
}

QString FileResultRow::shownFolder() const {
    QString text;
    for (const Glyph &glyph : elidedFolder(folderRoom()))
        text += glyph.text;
    return text;
}

// Depends on the font alone, never on the text, which is what lets renderSelection() work out any
// row's place from the first one.
QSize FileResultRow::sizeHint() const {
    return {200, QFontMetrics(font()).height() + 10};
}

void FileResultRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(shape, palette().highlight());
    }
    // The selection changes the ground only: the words keep their colours, as the switcher's.
    const QColor ink = palette().color(QPalette::Text);
    QColor faint = ink;
    faint.setAlphaF(0.6);
    QFont bold = font();
    bold.setBold(true);
    // Centres the line of text: with a height of 26, an ascent of 12 and a descent of 4 the
    // baseline is 17, leaving 5 above and 5 below.
    const int baseline =
        (height() + QFontMetrics(font()).ascent() - QFontMetrics(font()).descent()) / 2;
    int x = 8;
    icon_.paint(&painter, QRect(x, (height() - fileIconSide) / 2, fileIconSide, fileIconSide));
    x += fileIconSide + spacing;
    // Moves the shared x along as it draws, so the name, the dot and the folder must be drawn in
    // this order.
    auto draw = [&](const std::vector<Glyph> &glyphs, const QColor &colour) {
        painter.setPen(colour);
        for (const Glyph &glyph : glyphs) {
            painter.setFont(glyph.bold ? bold : font());
            painter.drawText(x, baseline, glyph.text);
            x += QFontMetrics(painter.font()).horizontalAdvance(glyph.text);
        }
    };
    draw(name_, ink);
    x += spacing;
    if (unsaved_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(faint);
        painter.drawEllipse(QRectF(x, (height() - dotSide) / 2.0, dotSide, dotSide));
        x += dotSide + spacing;
    }
    draw(elidedFolder(folderRoom()), faint);
}

// Sent on the press, not the release. The path goes out by reference to the row's own string,
// which lasts through the call because renderRows() puts off deleting rows.
void FileResultRow::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        Q_EMIT chosen(path_);
}

} // namespace corvane::ui
