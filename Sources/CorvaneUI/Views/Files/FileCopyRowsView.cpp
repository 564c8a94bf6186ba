/*
 * Keeps one row of widgets for each copy the file operations list, matched by the copy's id.
 * render() does all the work after construction: it makes rows for new ids, refreshes the texts
 * and bars, removes rows whose id is no longer listed and hides the view when the list is empty.
 * The map holds plain pointers into widgets that Qt's parent tree owns, so an entry and its widget
 * have to go together.
 */
#include "CorvaneUI/Views/Files/FileCopyRowsView.h"

#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Views/Common/ElidedLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

namespace corvane::ui {

namespace {

QFont scaledFont(QFont font, double scale) {
    font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

// No decimals below a million bytes and one from there on: in an English locale 12,000 gives "12
// kB" and 3,400,000 gives "3.4 MB".
QString byteText(std::int64_t bytes) {
    return QLocale().formattedDataSize(bytes, bytes < 1000 * 1000 ? 0 : 1,
                                       QLocale::DataSizeSIFormat);
}

} // namespace

// A done beyond the total reads as the total, so 3,500,000 of 3,400,000 gives "3.4 MB of 3.4 MB".
// The empty text for a total of zero or less is what render() hides the label by.
QString FileCopyRowsView::amount(std::int64_t done, std::int64_t total) {
    if (total <= 0)
        return {};
    return byteText(std::min(done, total)) + " of " + byteText(total);
}

FileCopyRowsView::FileCopyRowsView(WorkspaceFiles &files, QWidget *parent)
    : QWidget(parent), files_(files), column_(new QVBoxLayout(this)) {
    setObjectName("fileCopies");
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setForegroundRole(QPalette::Mid);
    column_->addWidget(divider);
    hide();
    LiveUpdate::bind(this, [this] { render(); });
}

FileCopyRowsView::Row FileCopyRowsView::make(const Uuid &id) {
    Row row;
    // The label, button and bar below are made without a parent and adopted through the layouts,
    // so deleting this one widget deletes the whole row.
    row.widget = new QWidget(this);
    auto *lines = new QVBoxLayout(row.widget);
    lines->setContentsMargins(10, 6, 10, 6);
    lines->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    row.title = new ElidedLabel(Qt::ElideMiddle);
    row.title->setFont(scaledFont(row.title->font(), 0.85));
    top->addWidget(row.title, 1);
    auto *stop = new QToolButton;
    // Measured after the title's font is scaled, so the button follows the smaller text.
    const int side = row.title->fontMetrics().height();
    stop->setIcon(
        Icons::tinted("xmark.circle.fill", 2 * side, palette().color(QPalette::PlaceholderText)));
    stop->setIconSize(QSize(side, side));
    stop->setToolTip("Stop copying. What has gone up so far is removed.");
    stop->setAccessibleName("Stop copying");
    stop->setAutoRaise(true);
    QPointer<WorkspaceFiles> files(&files_);
    // The id is captured by value: the reference comes from an entry of the copies list, which the
    // button can outlive.
    connect(stop, &QToolButton::clicked, this, [files, id] {
        if (files)
            files->operations().stopCopying(id);
    });
    top->addWidget(stop);
    lines->addLayout(top);
    row.bar = new QProgressBar;
    row.bar->setTextVisible(false);
    row.bar->setMaximumHeight(6);
    lines->addWidget(row.bar);
    row.amount = new QLabel;
    // Qt 6.4 cannot ask a font for equal-width digits; the usual desktop fonts draw theirs so.
    row.amount->setFont(scaledFont(row.amount->font(), 0.8));
    row.amount->setForegroundRole(QPalette::PlaceholderText);
    lines->addWidget(row.amount);
    column_->addWidget(row.widget);
    return row;
}

void FileCopyRowsView::render() {
    const std::vector<FileOperations::Copying> &copies = files_.operations().copies();
    std::unordered_set<Uuid> shown;
    for (const FileOperations::Copying &copy : copies) {
        shown.insert(copy.id);
        auto found = rows_.find(copy.id);
        if (found == rows_.end())
            found = rows_.emplace(copy.id, make(copy.id)).first;
        Row &row = found->second;
        row.title->setFullText(QString::fromStdString(copy.title));
        if (copy.total > 0) {
            // Kept in thousandths: a progress bar counts in int.
            row.bar->setRange(0, 1000);
            // Multiplied before dividing, since whole-number division the other way round would
            // stay at 0 until the end: 1,500,000 of 4,000,000 gives 375. The cap keeps the result
            // within the bar's 1000.
            row.bar->setValue(
                static_cast<int>(std::min(copy.done, copy.total) * 1000 / copy.total));
        } else {
            row.bar->setRange(0, 0); // busy until the size is known
        }
        const QString text = amount(copy.done, copy.total);
        row.amount->setText(text);
        row.amount->setVisible(!text.isEmpty());
    }
    // Rows left over from copies that are no longer listed. erase() returns the next entry, so the
    // loop steps forward itself only when it keeps a row.
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (shown.contains(it->first)) {
            ++it;
            continue;
        }
        // Deletion waits for the event loop, so a row is not destroyed while a signal of its own
        // button may still be running.
        it->second.widget->deleteLater();
        it = rows_.erase(it);
    }
    setVisible(!copies.empty());
}

} // namespace corvane::ui
