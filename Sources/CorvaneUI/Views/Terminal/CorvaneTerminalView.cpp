/*
 * Puts the application's decisions in front of the terminal component: keys, the wheel, clicks,
 * pastes and drops arrive here first and are either consumed or handed on. A key passes
 * interceptKey, which may refuse it, turn it into a tmux scroll or send bytes of its own. A drop
 * becomes shell-escaped text and goes through paste, so the refusal flag holds for it too. The
 * mouse handlers share a click count and two flags, by which the release decides whether a
 * Ctrl-click opens the word under the pointer.
 */
#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"

#include "CorvaneCore/Files/FileLink.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Terminal/MachineFileDrag.h"
#include "CorvaneUI/Terminal/PasteText.h"
#include "CorvaneUI/Terminal/Utf8.h"
#include "CorvaneUI/Views/Terminal/TerminalPointer.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

namespace corvane::ui {

namespace {

QString machineMime() {
    return toQString(MachineFileDrag::mimeType);
}

std::vector<std::string> localPaths(const QMimeData *data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls())
        return paths;
    // URLs that are not local files are skipped without notice: a mixed drop keeps its local files
    // in their order, and an empty result means there was none.
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            paths.push_back(toStdString(url.toLocalFile()));
    return paths;
}

} // namespace

CorvaneTerminalView::CorvaneTerminalView(QWidget *parent) : TerminalWidget(parent) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setScrollbackLines(LineStore::defaultCapacity);
    beep = [] { QApplication::beep(); };
}

void CorvaneTerminalView::ring() {
    if (beep)
        beep();
}

void CorvaneTerminalView::setRefusesInput(bool refuses) {
    const bool was = refusesInput_;
    refusesInput_ = refuses;
    // Only the change from refusing to accepting repaints; setting the same value again does not.
    if (was && !refuses)
        viewport()->update();
}

void CorvaneTerminalView::paste(const std::string &text) {
    if (refusesInput_) {
        ring();
        return;
    }
    TerminalWidget::paste(text);
}

bool CorvaneTerminalView::showsHistory() const {
    // Unlike tmuxScrolls(), this does not ask whether the output ended, so what hostedScroll
    // reports still counts afterwards.
    return TerminalWidget::showsHistory() ||
           (isHosted && hostedScroll && hostedScroll->historyMayBeShown());
}

bool CorvaneTerminalView::tmuxScrolls() const {
    // Once the output ended nothing is left in tmux to scroll: the view scrolls the screen.
    return isHosted && hostedScroll && !outputEnded();
}

bool CorvaneTerminalView::interceptKey(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
        // A modifier alone types nothing, so it is nothing to refuse either.
        return false;
    default:
        break;
    }
    const KeyModifiers modifiers = modifiersOf(event->modifiers());
    // Ctrl+Shift is the application's own modifier pair: its shortcuts work in any terminal.
    const bool applicationKey = (modifiers.control && modifiers.shift) || ownedByApplication(event);
    if (refusesInput_ && !applicationKey) {
        ring();
        return true;
    }
    // The history of a terminal held by tmux is tmux's: Shift+PageUp, Shift+PageDown,
    // Shift+Home and Shift+End page through it there, as the wheel does, while its output goes
    // on.
    if (tmuxScrolls() && modifiers.shift && !modifiers.control && !modifiers.alt) {
        // One row less than the screen, so a row of the old page stays in sight: 24 rows scroll by
        // 23. A screen of one row still moves by 1 rather than 0.
        const int page = std::max(1, rows() - 1);
        // More than tmux keeps: to the top, or down to the end (which leaves the history).
        constexpr int whole = 100000;
        switch (event->key()) {
        case Qt::Key_PageUp:
            // Positive amounts go back into the history, negative ones towards its end.
            hostedScroll->scrollBy(page);
            return true;
        case Qt::Key_PageDown:
            hostedScroll->scrollBy(-page);
            return true;
        case Qt::Key_Home:
            hostedScroll->scrollBy(whole);
            return true;
        case Qt::Key_End:
            hostedScroll->leave();
            return true;
        default:
            break;
        }
    }
    // Worked out anew for each key that gets this far, and set before keyPressEvent passes the key
    // to the component, which would otherwise see the previous key's setting.
    const bool meta = OptionAsMetaInfo::actsAsMeta(optionAsMeta, modifiers);
    setAltIsMeta(meta);
    // Once keyboard enhancement flags are on, Return is left to the component like other keys.
    if (isHosted && encodesModifiedReturn && keyboardEnhancementFlags() == 0) {
        KeyModifiers counted = modifiers;
        // Alt counts only as the side that acts as Meta.
        counted.alt = meta;
        // An empty result means the key is not encoded here, and it goes on to the component.
        if (const auto bytes = KeyEncoder::modifiedReturn(event->key(), counted, true)) {
            send(*bytes);
            return true;
        }
    }
    return false;
}

void CorvaneTerminalView::keyPressEvent(QKeyEvent *event) {
    if (interceptKey(event))
        return;
    TerminalWidget::keyPressEvent(event);
}

void CorvaneTerminalView::mousePressEvent(QMouseEvent *event) {
    draggedSincePress = false;
    clickCount_ = 1;
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    TerminalWidget::mousePressEvent(event);
}

void CorvaneTerminalView::mouseDoubleClickEvent(QMouseEvent *event) {
    // Qt delivers this in place of the second press, so the 2 lasts until the second release and
    // keeps that one from opening the word again. The next plain press sets it back to 1.
    clickCount_ = 2;
    TerminalWidget::mouseDoubleClickEvent(event);
}

void CorvaneTerminalView::mouseMoveEvent(QMouseEvent *event) {
    // A single move with any button held counts as a drag, however short; hovering leaves the flag
    // alone.
    if (event->buttons() != Qt::NoButton)
        draggedSincePress = true;
    TerminalWidget::mouseMoveEvent(event);
}

void CorvaneTerminalView::mouseReleaseEvent(QMouseEvent *event) {
    // Cleared before the component handles the release: if it is set afterwards, a link was
    // requested during this very release, and opening the word as well would act twice on one
    // click.
    linkWasRequested = false;
    TerminalWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !event->modifiers().testFlag(Qt::ControlModifier) ||
        clickCount_ != 1 || linkWasRequested || draggedSincePress || !openLink)
        return;
    if (const auto word = wordAt(event->position());
        word && core::FileLink::looksLikeFileName(*word))
        openLink(*word);
}

void CorvaneTerminalView::wheelEvent(QWheelEvent *event) {
    const WheelEvent wheel = TerminalPointer::wheel(event);
    // Accepted whoever scrolls, so that the event does not travel on to a parent widget.
    event->accept();
    // When handle() declines the event, the view scrolls its own lines instead.
    if (tmuxScrolls() && hostedScroll->handle(wheel))
        return;
    scrollWheel(wheel);
}

// Walks the widths and takes one decoded character per cell. For example "a漢b" with widths 1, 2,
// 0, 1, 1 gives "a", "漢", "", "b" and " ": the 0 after the 2 takes no character, and the last cell
// finds the text used up.
std::vector<std::string> CorvaneTerminalView::columnsOf(const std::string &text,
                                                        const std::vector<int> &widths) {
    const std::u32string characters = utf8::decode(text);
    std::vector<std::string> cells;
    cells.reserve(widths.size());
    std::size_t next = 0;
    int previous = 1;
    for (int width : widths) {
        // A 0 means a second half only directly after a 2; anywhere else it takes the next
        // character as other widths do.
        if (width == 0 && previous == 2) {
            cells.emplace_back();
        } else if (next < characters.size()) {
            cells.push_back(utf8::encode(std::u32string(1, characters[next++])));
        } else {
            cells.emplace_back(" ");
        }
        previous = width;
    }
    return cells;
}

// Joins the soft-wrapped rows around the point into one list of cells and looks for the word
// there, so a name broken at the right edge is found whole from either row.
std::optional<std::string> CorvaneTerminalView::wordAt(QPointF point) const {
    const QPoint cell = cellAt(point);
    const std::vector<VisibleRow> rows = visibleRows();
    if (rows.empty())
        return std::nullopt;
    auto at = std::find_if(rows.begin(), rows.end(),
                           [&](const VisibleRow &row) { return row.row == cell.y(); });
    if (at == rows.end())
        return std::nullopt;
    auto first = at, last = at;
    // `wrapped` marks a row that continues the one before it, so going up tests the current row
    // and going down tests the next. Comparing row numbers stops the walk at a gap in the visible
    // rows.
    while (first != rows.begin() && first->wrapped && std::prev(first)->row == first->row - 1)
        --first;
    while (std::next(last) != rows.end() && std::next(last)->wrapped &&
           std::next(last)->row == last->row + 1)
        ++last;
    std::vector<std::string> cells;
    std::size_t index = 0;
    for (auto row = first; row != std::next(last); ++row) {
        // Taken before this row's cells are added: with 80 cells from the row above, column 5
        // becomes index 85.
        if (row == at)
            index = cells.size() + static_cast<std::size_t>(cell.x());
        const std::vector<std::string> part = columnsOf(row->text, row->widths);
        cells.insert(cells.end(), part.begin(), part.end());
    }
    return core::FileLink::word(cells, static_cast<long>(index));
}

std::string CorvaneTerminalView::shellEscaped(const std::string &text) {
    return PasteText::shellEscaped(text);
}

std::optional<std::string> CorvaneTerminalView::dropText(const std::vector<std::string> &paths) {
    std::string text;
    for (const std::string &path : paths) {
        // One such path gives up the whole drop, so no part of the list is typed.
        if (PasteText::holdsControlCharacters(path))
            return std::nullopt;
        if (!text.empty())
            text += ' ';
        text += shellEscaped(path);
    }
    return text + ' ';
}

void CorvaneTerminalView::dragEnterEvent(QDragEnterEvent *event) {
    const QMimeData *data = event->mimeData();
    // Only the presence of the machine format is checked here; its payload is decoded on the drop.
    if (!localPaths(data).empty() || (data && data->hasFormat(machineMime()))) {
        // The drop types paths and leaves the files where they are, hence a copy rather than a
        // move.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void CorvaneTerminalView::dropEvent(QDropEvent *event) {
    const QMimeData *data = event->mimeData();
    // The machine format goes before URLs. A payload that does not decode falls through to the
    // local files below.
    if (data && data->hasFormat(machineMime())) {
        const QByteArray payload = data->data(machineMime());
        const auto files = MachineFileDrag::decode(
            std::string_view(payload.constData(), static_cast<std::size_t>(payload.size())));
        if (files) {
            // Starts false when `machine` is empty, and the && in the loop then never dereferences
            // it. A single file from another computer makes the whole drop fail.
            bool sameMachine = machine.has_value();
            std::vector<std::string> paths;
            for (const auto &file : *files) {
                sameMachine = sameMachine && file.machine == *machine;
                paths.push_back(file.path);
            }
            const auto text = sameMachine ? dropText(paths) : std::nullopt;
            if (!text) {
                ring();
                event->ignore();
                return;
            }
            paste(*text);
            event->acceptProposedAction();
            return;
        }
    }
    const std::vector<std::string> paths = localPaths(data);
    if (paths.empty()) {
        event->ignore();
        return;
    }
    // A set callback is itself the refusal of local files; it is called in place of the beep.
    if (refuseDrop) {
        refuseDrop();
        event->ignore();
        return;
    }
    const auto text = dropText(paths);
    if (!text) {
        ring();
        event->ignore();
        return;
    }
    paste(*text);
    event->acceptProposedAction();
}

} // namespace corvane::ui
