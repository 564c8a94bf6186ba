/*
 * Shows how an editor buffer differs from the changed version on disk, and offers to take the
 * disk's text or keep the buffer's. A text or conflict change renders at once and, while there is
 * a changed disk version, starts a comparison, off the main thread when a background is given. Its
 * result fills CompareRows, which flattens the hunks into rows for CompareRowDelegate to paint.
 * render() alone picks the visible page and buttons, from the buffer's conflict state and the last
 * result. A token per comparison keeps an overtaken one from storing its result.
 */
#include "CorvaneUI/Views/Files/CompareSheet.h"

#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/Editor/ComparePresentation.h"
#include "CorvaneUI/Views/Common/BusySpinner.h"

#include "CorvaneCore/Files/TextFile.h"

#include <QAbstractListModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

namespace {

using core::LineDiff;

constexpr int numberWidth = 46;
constexpr int numberGap = 6;
constexpr int markerWidth = 18;
constexpr int trailing = 8;
// Two number columns take 2 × (46 + 6) = 104 pixels and the marker 18, so the text starts at 122.
// sizeHint() and paint() both wrap to this edge; if they differed, rows would be too short or too
// tall for their text.
constexpr int textLeft = 2 * (numberWidth + numberGap) + markerWidth;

// Counted from above Qt::UserRole to stay clear of Qt's own roles. The delegate reads rows through
// these and Qt::DisplayRole, without knowing the model's class.
enum CompareRole { isTitleRole = Qt::UserRole + 1, kindRole, oldRole, newRole, missingRole };

// The tints are mostly transparent, as paint() lays them over the selection colour, which shows
// through from beneath.
QColor tintOf(LineDiff::Kind kind) {
    switch (kind) {
    case LineDiff::Kind::removed:
        return QColor::fromRgbF(1.0, 0.23, 0.19, 0.14);
    case LineDiff::Kind::added:
        return QColor::fromRgbF(0.2, 0.78, 0.35, 0.16);
    case LineDiff::Kind::context:
        break;
    }
    return Qt::transparent;
}

QColor markerColorOf(LineDiff::Kind kind, const QPalette &palette) {
    switch (kind) {
    case LineDiff::Kind::removed:
        return QColor(220, 50, 40);
    case LineDiff::Kind::added:
        return QColor(40, 160, 70);
    case LineDiff::Kind::context:
        break;
    }
    return palette.color(QPalette::PlaceholderText);
}

// Measuring and painting both take the font from here, so the heights match what is drawn. The
// size is in pixels, like the column widths, and does not follow the view's font as the title rows
// do.
QFont rowFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    return font;
}

} // namespace

// The hunks flattened into rows: each hunk's title, then its lines.
class CompareRows : public QAbstractListModel {
public:
    // Holds positions in the hunks: a first hunk with two lines gives {0, none}, {0, 0} and {0,
    // 1}.
    struct Row {
        int hunk = 0;
        // None for the hunk's title.
        std::optional<int> line;
    };

    // Copies the hunks, so the caller may replace its result afterwards; null empties the list.
    // All the data changes between the begin and end calls, because views hold indexes into the
    // old rows until they are told of the reset.
    void reset(const std::vector<LineDiff::Hunk> *hunks, std::string there, std::string side) {
        beginResetModel();
        hunks_ = hunks ? *hunks : std::vector<LineDiff::Hunk>{};
        there_ = std::move(there);
        side_ = std::move(side);
        rows_.clear();
        for (int h = 0; h < static_cast<int>(hunks_.size()); ++h) {
            rows_.push_back({h, std::nullopt});
            for (int l = 0; l < static_cast<int>(hunks_[static_cast<std::size_t>(h)].lines.size());
                 ++l)
                rows_.push_back({h, l});
        }
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override {
        // Rows of a list have no children, so a valid parent has to answer 0.
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    // Null stands for a title row, and data() tells the two sorts of row apart by it. The pointer
    // leads into hunks_ and holds only until the next reset().
    const LineDiff::Line *line(const Row &row) const {
        return row.line ? &hunks_[static_cast<std::size_t>(row.hunk)]
                               .lines[static_cast<std::size_t>(*row.line)]
                        : nullptr;
    }

    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
            return {};
        const Row &row = rows_[static_cast<std::size_t>(index.row())];
        const LineDiff::Line *shown = line(row);
        switch (role) {
        case isTitleRole:
            return shown == nullptr;
        case Qt::DisplayRole:
            return QString::fromStdString(
                shown ? ComparePresentation::shown(*shown)
                      : ComparePresentation::hunkTitle(hunks_[static_cast<std::size_t>(row.hunk)],
                                                       side_));
        case Qt::AccessibleTextRole:
            return QString::fromStdString(
                shown ? ComparePresentation::spoken(*shown, there_)
                      : ComparePresentation::hunkTitle(hunks_[static_cast<std::size_t>(row.hunk)],
                                                       side_));
        case kindRole:
            // A title has no kind; paint() is done with a title before it reads this role, so the
            // 0 never becomes a colour.
            return shown ? static_cast<int>(shown->kind) : 0;
        case oldRole:
            // A line found on one side only has no number on the other, and its column is left
            // blank.
            return shown && shown->oldNumber ? QString::number(*shown->oldNumber) : QString(" ");
        case newRole:
            return shown && shown->newNumber ? QString::number(*shown->newNumber) : QString(" ");
        case missingRole:
            return shown && shown->missingNewline;
        default:
            return {};
        }
    }

private:
    std::vector<LineDiff::Hunk> hunks_;
    std::string there_;
    std::string side_;
    std::vector<Row> rows_;
};

namespace {

// Paints a row in four columns: your line number, the disk's, the marker and the wrapped text.
class CompareRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Gives each row the height its wrapped text needs, so paint() has to use the same fonts and
    // margins. The width counts as at least 400, which also covers an option whose rectangle is
    // still empty: the text is then wrapped at 400 - 122 - 8 = 270 pixels.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const int width = std::max(option.rect.width(), 400);
        if (index.data(isTitleRole).toBool()) {
            const QFontMetrics metrics(captionFont(option.font));
            return {width, metrics.height() + 6};
        }
        const QFontMetrics metrics(rowFont());
        const QRect text =
            metrics.boundingRect(QRect(0, 0, width - textLeft - trailing, 100000),
                                 Qt::TextWrapAnywhere, index.data(Qt::DisplayRole).toString());
        // The 2 pixels are the margin of one above and one below that paint() leaves around the
        // text.
        int height = text.height() + 2;
        if (index.data(missingRole).toBool())
            height += QFontMetrics(noteFont()).height();
        return {width, height};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        painter->save();
        const QRect rect = option.rect;
        const QPalette &palette = option.palette;
        // Painted first, since the tint and the text go over it. A title row covers it with its
        // own opaque or themed background.
        if (option.state & QStyle::State_Selected)
            painter->fillRect(rect, palette.color(QPalette::Highlight).lighter(160));
        if (index.data(isTitleRole).toBool()) {
            painter->fillRect(rect, palette.color(QPalette::AlternateBase));
            painter->setFont(captionFont(option.font));
            painter->setPen(palette.color(QPalette::PlaceholderText));
            painter->drawText(rect.adjusted(8, 3, -8, -3), Qt::AlignLeft | Qt::AlignVCenter,
                              index.data(Qt::DisplayRole).toString());
            painter->restore();
            return;
        }
        const auto kind = static_cast<LineDiff::Kind>(index.data(kindRole).toInt());
        painter->fillRect(rect, tintOf(kind));
        const QFont font = rowFont();
        painter->setFont(font);
        const int lineHeight = QFontMetrics(font).height();
        // One text line high however tall the row is, so the numbers and the marker stand beside
        // the first line of a wrapped text.
        const QRect top(rect.left(), rect.top() + 1, rect.width(), lineHeight);
        painter->setPen(palette.color(QPalette::PlaceholderText));
        painter->drawText(QRect(top.left(), top.top(), numberWidth, lineHeight),
                          Qt::AlignRight | Qt::AlignVCenter, index.data(oldRole).toString());
        painter->drawText(
            QRect(top.left() + numberWidth + numberGap, top.top(), numberWidth, lineHeight),
            Qt::AlignRight | Qt::AlignVCenter, index.data(newRole).toString());
        painter->setPen(markerColorOf(kind, palette));
        painter->drawText(
            QRect(top.left() + 2 * (numberWidth + numberGap), top.top(), markerWidth, lineHeight),
            Qt::AlignCenter, QString::fromStdString(ComparePresentation::marker(kind)));
        painter->setPen(palette.color(QPalette::Text));
        const QRect textRect(rect.left() + textLeft, rect.top() + 1,
                             rect.width() - textLeft - trailing, rect.height() - 2);
        // Measured so that the missing-newline note can go right under the last wrapped line. Text
        // from y = 1 with two lines of 15 pixels has its bottom at 30, as QRect counts the last
        // pixel inside, and the note starts at 31. sizeHint() has added the room for it.
        const QRect drawn = painter->boundingRect(textRect, Qt::TextWrapAnywhere,
                                                  index.data(Qt::DisplayRole).toString());
        painter->drawText(textRect, Qt::TextWrapAnywhere, index.data(Qt::DisplayRole).toString());
        if (index.data(missingRole).toBool()) {
            painter->setFont(noteFont());
            painter->setPen(palette.color(QPalette::PlaceholderText));
            painter->drawText(QRect(textRect.left(), drawn.bottom() + 1, textRect.width(),
                                    QFontMetrics(noteFont()).height()),
                              Qt::AlignLeft, ComparePresentation::missingNewline);
        }
        painter->restore();
    }

private:
    static QFont captionFont(QFont font) {
        font.setPointSizeF(font.pointSizeF() * 0.85);
        return font;
    }
    static QFont noteFont() {
        QFont font = QApplication::font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        font.setItalic(true);
        return font;
    }
};

// Takes its colour from tintOf(), so the legend matches the rows it explains. The item is returned
// without a parent; the caller has to put it in a layout, which hands it to a widget that deletes
// it.
QWidget *legendItem(const QString &symbol, const QString &label, LineDiff::Kind kind) {
    auto *item = new QWidget;
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto *swatch = new QLabel(symbol);
    swatch->setFixedSize(16, 16);
    swatch->setAlignment(Qt::AlignCenter);
    const QColor tint = tintOf(kind);
    swatch->setStyleSheet(QString("background: rgba(%1,%2,%3,%4); border-radius: 3px; "
                                  "font-weight: bold; font-family: monospace;")
                              .arg(tint.red())
                              .arg(tint.green())
                              .arg(tint.blue())
                              .arg(tint.alphaF()));
    row->addWidget(swatch);
    row->addWidget(new QLabel(label));
    return item;
}

} // namespace

// there_ is worked out from machineName_, not from the parameter, which has been moved from by
// then; members are initialised in the order of their declaration, so machineName_ has to be
// declared first. The widgets created here get their parents once they are in the sheet's layouts.
CompareSheet::CompareSheet(std::shared_ptr<EditorBuffer> buffer,
                           std::optional<std::string> machineName, Background *background,
                           QWidget *parent)
    : QDialog(parent), buffer_(std::move(buffer)), machineName_(std::move(machineName)),
      there_(ComparePresentation::there(machineName_)), background_(background), title_(new QLabel),
      summary_(new QLabel), content_(new QStackedLayout), message_(new QLabel),
      spinner_(new QWidget), list_(new QListView), model_(new CompareRows),
      reload_(new QPushButton("Reload")), keepMine_(new QPushButton("Keep Mine")),
      close_(new QPushButton("Close")) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle("Compare");
    setMinimumSize(520, 300);
    resize(760, 520);
    // No layout takes in a model, and QListView::setModel() does not take ownership, so the sheet
    // is made its parent to have it deleted.
    model_->setParent(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(makeHeader());

    auto divider = [] {
        auto *line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    };
    column->addWidget(divider());

    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    message_->setContentsMargins(24, 24, 24, 24);
    message_->setForegroundRole(QPalette::PlaceholderText);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    content_->addWidget(message_);
    auto *spinnerLayout = new QVBoxLayout(spinner_);
    spinnerLayout->addWidget(new BusySpinner(QStringLiteral("Loading")), 0, Qt::AlignCenter);
    content_->addWidget(spinner_);
    makeList();
    content_->addWidget(list_);
    column->addLayout(content_, 1);
    column->addWidget(divider());

    column->addLayout(makeFooter());

    // Reload closes at once; the buffer takes the new text a moment later, as an undoable step.
    connect(reload_, &QPushButton::clicked, this, [this] {
        detach(buffer_->reloadFromDisk(), "reload from the comparison");
        reject();
    });
    connect(keepMine_, &QPushButton::clicked, this, [this] {
        buffer_->keepMine();
        reject();
    });
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    // The buffer is shared and may outlive the sheet. With the sheet as the context object, Qt
    // drops both connections when the sheet goes.
    connect(buffer_.get(), &EditorBuffer::textChanged, this, [this] { compareNow(); });
    connect(buffer_.get(), &EditorBuffer::conflictChanged, this, [this] { compareNow(); });
    render();
    compareNow();
}

QWidget *CompareSheet::makeHeader() {
    auto *header = new QWidget;
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 12, 16, 12);
    headerColumn->setSpacing(6);
    QFont headline = title_->font();
    headline.setBold(true);
    title_->setFont(headline);
    title_->setText(QString::fromStdString(
        ComparePresentation::title(buffer_->url().filename().string(), there_)));
    headerColumn->addWidget(title_);
    auto *legend = new QHBoxLayout;
    legend->setSpacing(14);
    // The comparison runs from the buffer's text to the disk's, so "removed" means a line only the
    // buffer has and "added" one only the disk has: the colours show what a reload would do.
    legend->addWidget(
        legendItem("\u2212", ComparePresentation::onlyYours, LineDiff::Kind::removed));
    legend->addWidget(legendItem("+",
                                 QString::fromStdString(ComparePresentation::onlyTheirs(there_)),
                                 LineDiff::Kind::added));
    legend->addStretch(1);
    summary_->setForegroundRole(QPalette::PlaceholderText);
    legend->addWidget(summary_);
    headerColumn->addLayout(legend);
    return header;
}

// The lines, which can be selected and copied.
void CompareSheet::makeList() {
    list_->setModel(model_);
    list_->setItemDelegate(new CompareRowDelegate(list_));
    list_->setUniformItemSizes(false);
    // Rows are laid out 200 at a time with events handled in between, so a long comparison does
    // not block the window: 1,000 rows take five passes.
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(200);
    // Lays the rows out again when the view's width changes, as the height of a wrapped row
    // depends on it.
    list_->setResizeMode(QListView::Adjust);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setAccessibleName("Differences");
    auto *copy = new QAction(list_);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the list has the focus, which leaves Copy to the message label
    // when text is selected there.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, list_, [this] {
        QModelIndexList chosen = list_->selectionModel()->selectedIndexes();
        // The selection model gives its indexes in no set order; sorting puts the copied lines
        // back in the order of the rows. Selected titles are copied too, while numbers and markers
        // are not.
        std::sort(chosen.begin(), chosen.end());
        QStringList lines;
        for (const QModelIndex &index : chosen)
            lines << index.data(Qt::DisplayRole).toString();
        QApplication::clipboard()->setText(lines.join('\n'));
    });
    list_->addAction(copy);
}

QLayout *CompareSheet::makeFooter() {
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    reload_->setToolTip(QString::fromStdString(ComparePresentation::reloadHelp(machineName_)));
    keepMine_->setToolTip(QString::fromStdString(ComparePresentation::keepMineHelp(machineName_)));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // Reload or Keep Mine unasked.
    reload_->setAutoDefault(false);
    keepMine_->setAutoDefault(false);
    close_->setAutoDefault(false);
    footer->addWidget(reload_);
    footer->addWidget(keepMine_);
    footer->addStretch(1);
    footer->addWidget(close_);
    return footer;
}

CompareSheet::~CompareSheet() = default;

void CompareSheet::compareNow() {
    // Comes before the comparison, so the buttons follow the buffer at once; a result already
    // there stays on show until the new one replaces it.
    render();
    const auto &conflict = buffer_->conflict();
    if (!conflict || !conflict->changed)
        return;
    // Each call takes a new token, which is what marks the comparison before it as overtaken.
    detach(compare(comparing_.begin()), "comparing with the disk");
}

// The caller has to make sure that the conflict holds a changed version, as it is dereferenced
// without a test. A QCoro task runs at once up to its first suspension, so both texts are copied
// before compareNow() returns, and later edits do not reach them.
QCoro::Task<> CompareSheet::compare(Token token) {
    std::string mine = buffer_->text();
    Bytes disk = *buffer_->conflict()->changed;
    // Owns both texts and touches no member of the sheet, so it can run on another thread.
    // Decoding the disk's bytes is part of that work.
    auto diff = [mine = std::move(mine), disk = std::move(disk)] {
        const std::string theirs = core::TextFile::decode(disk).text;
        return LineDiff::compare(mine, theirs, ComparePresentation::context,
                                 ComparePresentation::limit);
    };
    std::optional<LineDiff::Result> result;
    if (background_)
        result = co_await offMain(*background_, std::move(diff));
    else
        result = diff();
    // A comparison overtaken by a newer edit or disk version is dropped.
    if (!token.alive())
        co_return;
    result_ = std::move(*result);
    // Null for a result that holds something other than hunks, which empties the list. The rows
    // are replaced before render(), so the list page does not come up with old ones.
    const auto *hunks = std::get_if<std::vector<LineDiff::Hunk>>(&*result_);
    model_->reset(hunks, there_, ComparePresentation::side(machineName_));
    render();
}

// Works everything out anew from the buffer and the last result, so it can run at any time, also
// before there is a result.
void CompareSheet::render() {
    using Content = ComparePresentation::Content;
    const auto &conflict = buffer_->conflict();
    const bool changed = conflict && conflict->changed;
    const Content content = ComparePresentation::content(changed, result_);
    reload_->setVisible(changed);
    // Once the conflict has been kept there is nothing left to keep, but Reload stays while the
    // disk's version differs.
    keepMine_->setVisible(changed && !buffer_->conflictKept());
    const auto summary = ComparePresentation::summary(result_, there_);
    summary_->setText(summary ? QString::fromStdString(*summary) : QString());
    switch (content) {
    case Content::waiting:
        content_->setCurrentWidget(spinner_);
        break;
    case Content::hunks:
        content_->setCurrentWidget(list_);
        break;
    // Every content other than waiting and hunks is told in words on one shared page; a new one
    // needs a text from ComparePresentation::message(), not a page of its own.
    default:
        message_->setText(
            QString::fromStdString(ComparePresentation::message(content, result_, there_)));
        content_->setCurrentWidget(message_);
        break;
    }
}

} // namespace corvane::ui
