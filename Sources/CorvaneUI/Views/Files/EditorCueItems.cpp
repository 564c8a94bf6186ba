/*
 * Shows the state of file buffers as small status items: how a save to another computer is going,
 * that a file was reloaded from disk, and which files are unsaved. Each item hands its render
 * function to LiveUpdate::bind, and render reads the current state afresh and compares it with
 * what is shown, so running it again without a change starts no new fade or announcement. One item
 * follows the front editor and makes the two cues anew for each buffer; the unsaved list stands
 * apart and covers the buffers of all tabs.
 */
#include "CorvaneUI/Views/Files/EditorCueItems.h"

#include "CorvaneUI/Files/Buffers/UnsavedFileRows.h"
#include "CorvaneUI/Files/Editor/EditorCueWording.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/Fade.h"
#include "CorvaneUI/Views/Common/WindowAnnouncer.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"

#include "CorvaneCore/Files/ProjectFileSystem.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

namespace corvane::ui {

namespace {

constexpr int iconSize = 12;
constexpr int fadeMilliseconds = 200;

// Shows or hides a cue with a short ease-out fade.
void fade(QWidget *widget, bool in) {
    if (in)
        Fade::in(*widget, fadeMilliseconds);
    else
        Fade::out(*widget, fadeMilliseconds);
}

// 6 × 6, an oval filling it in the secondary text colour; made once.
const QIcon &unsavedDot() {
    // Built on the first call rather than at program start, since a pixmap and the application
    // palette need a running QApplication.
    static const QIcon dot = [] {
        QPixmap pixmap(6, 6);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QApplication::palette().color(QPalette::PlaceholderText));
        painter.drawEllipse(QRectF(0, 0, 6, 6));
        // Painting has to finish before the pixmap is copied into the icon.
        painter.end();
        return QIcon(pixmap);
    }();
    return dot;
}

// A cue's symbol and words on one line, the words in the secondary colour.
void lineUp(QWidget *cue, QLabel *icon, QLabel *text) {
    // The labels arrive without a parent; the layout makes them children of the cue, which then
    // owns them.
    auto *layout = new QHBoxLayout(cue);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(icon);
    layout->addWidget(text);
    text->setForegroundRole(QPalette::PlaceholderText);
    text->setTextFormat(Qt::PlainText);
}

} // namespace

// ---- Save cue ----

SaveCueItem::SaveCueItem(Announcer announce, const WindowMachines &machines,
                         std::shared_ptr<EditorBuffer> buffer, QWidget *parent)
    : QWidget(parent), announce_(std::move(announce)), machines_(machines),
      buffer_(std::move(buffer)), icon_(new QLabel), text_(new QLabel) {
    lineUp(this, icon_, text_);
    hide();
    LiveUpdate::bind(this, [this] { render(); });
}

// Gives no words without both a cue and a machine, and render treats that as nothing to show. A
// machine with no badge still gets words, under the wording's name for an unknown computer.
std::optional<std::string> SaveCueItem::text() const {
    const std::optional<EditorBuffer::SaveCue> &cue = buffer_->saveCue();
    const std::optional<MachineID> &machine = buffer_->machine();
    if (!cue || !machine)
        return std::nullopt;
    const std::optional<MachineBadge> badge = machines_.machineBadge(machine);
    return EditorCueWording::saveCue(
        *cue, badge ? badge->name : std::string(EditorCueWording::unknownComputer),
        badge ? badge->state : std::nullopt);
}

void SaveCueItem::render() {
    const std::optional<EditorBuffer::SaveCue> cue = buffer_->saveCue();
    const std::optional<std::string> said = text();
    // Tells a new cue from a mere repaint. A changed badge can alter the words while the cue stays
    // the same: the label is then updated but nothing is announced.
    const bool changed = cue != seen_;
    // Stored even when the cue is empty, so the same cue coming back after a clear counts as new
    // and is announced again.
    seen_ = cue;
    if (!cue || !said) {
        if (showing_) {
            // The icon and words are left as they were, so the cue fades out with its last message
            // still readable.
            showing_ = false;
            fade(this, false);
        }
        return;
    }
    icon_->setPixmap(
        Icons::named(EditorCueWording::saveCueSymbol(cue->kind)).pixmap(iconSize, iconSize));
    const QString words = toQString(*said);
    // The label is cut at 360 pixels; the tooltip and the accessible name carry the whole message.
    text_->setText(fontMetrics().elidedText(words, Qt::ElideRight, 360));
    setToolTip(words);
    setAccessibleName(words);
    if (!showing_) {
        showing_ = true;
        fade(this, true);
    }
    if (changed)
        windowAnnouncer(announce_, *this)(*said);
}

// ---- Outside reload ----

OutsideReloadCue::OutsideReloadCue(Announcer announce, std::shared_ptr<EditorBuffer> buffer,
                                   QWidget *parent)
    : FittedWordsItem(std::string(EditorCueWording::reloadSymbol), 3, parent),
      announce_(std::move(announce)), buffer_(std::move(buffer)) {
    hide();
    LiveUpdate::bind(this, [this] { render(); });
}

void OutsideReloadCue::render() {
    const bool shows = buffer_->showsOutsideReload();
    fileName_ = buffer_->url().filename().string();
    const auto labels = EditorCueWording::reloadLabels(fileName_);
    // Set before the early return, so the labels follow a changed file name even while the cue
    // stays up.
    setWordings({labels.begin(), labels.end()});
    // Past this point the cue has just appeared or just gone, so each appearance fades in and is
    // announced once.
    if (shows == showing_)
        return;
    showing_ = shows;
    if (!shows) {
        fade(this, false);
        return;
    }
    setAccessibleName(toQString(EditorCueWording::reloadAccessibleName(fileName_)));
    setToolTip(toQString(EditorCueWording::reloadHelp(fileName_)));
    fade(this, true);
    windowAnnouncer(announce_, *this)(EditorCueWording::reloadAnnouncement(fileName_));
}

// ---- The item in the status bar ----

OutsideReloadItem::OutsideReloadItem(Announcer announce, WorkspaceFiles &files,
                                     const WindowMachines &machines, QWidget *parent)
    : QWidget(parent), announce_(std::move(announce)), files_(files), machines_(machines) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    LiveUpdate::bind(this, [this] { render(); });
}

void OutsideReloadItem::render() {
    const EditorTab *front = files_.editorTabs().frontEditor();
    EditorBuffer *buffer = front ? front->buffer() : nullptr;
    // Comparing addresses is enough: the reload cue holds a shared pointer to the shown buffer, so
    // its address cannot pass to another buffer meanwhile.
    if (buffer == shown_)
        return;
    // Views of another buffer start fresh: the old cue does not carry over.
    delete saveCue_;
    delete reloadCue_;
    saveCue_ = nullptr;
    reloadCue_ = nullptr;
    shown_ = buffer;
    if (!buffer)
        return;
    // The buffer must already be owned by a shared pointer here, or shared_from_this throws.
    std::shared_ptr<EditorBuffer> held = buffer->shared_from_this();
    // Only a buffer with a machine gets a save cue, as SaveCueItem has no words without one.
    if (buffer->machine()) {
        saveCue_ = new SaveCueItem(announce_, machines_, held);
        layout()->addWidget(saveCue_);
    }
    reloadCue_ = new OutsideReloadCue(announce_, held);
    layout()->addWidget(reloadCue_);
}

// ---- Unsaved files ----

UnsavedFilesItem::UnsavedFilesItem(WorkspaceFiles &files, const WindowMachines &machines,
                                   QWidget *parent)
    : QToolButton(parent), files_(files), machines_(machines) {
    setAutoRaise(true);
    // A click opens the menu directly; the button has no action of its own.
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(6, 6));
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The menu is made once and owned by the button; render only refills it.
    setMenu(new QMenu(this));
    hide();
    LiveUpdate::bind(this, [this] { render(); });
}

void UnsavedFilesItem::render() {
    WorkspaceFiles &files = files_;
    FileServices *services = files.services();
    // Stays empty when there are no services, which hides the item just as having no unsaved files
    // does.
    std::vector<UnsavedFile> rows;
    if (services) {
        const WindowMachines &machines = machines_;
        auto name = [&machines](const MachineID &machine) -> std::optional<std::string> {
            if (auto badge = machines.machineBadge(machine))
                return badge->name;
            return std::nullopt;
        };
        const auto &local = services->fileSystems().local;
        rows = UnsavedFile::list(services->buffers(), name, local ? local->home() : "");
    }
    if (rows.empty()) {
        hide();
        return;
    }
    const int count = static_cast<int>(rows.size());
    const bool canOpen = files.editorTabs().canOpenUnsaved();
    setIcon(unsavedDot());
    setText(toQString(EditorCueWording::unsavedLabel(count)));
    setToolTip(toQString(EditorCueWording::unsavedHelp(count, canOpen)));
    setAccessibleName(toQString(EditorCueWording::unsavedAccessibleName(count)));
    // When unsaved files cannot be opened, the count stays visible but the menu is out of reach,
    // and the tooltip is worded for that case.
    setEnabled(canOpen);
    QMenu *list = menu();
    // Clearing deletes the actions the menu owns, and their connections with them, so refilling
    // does not pile up handlers.
    list->clear();
    for (const UnsavedFile &row : rows) {
        QAction *action = list->addAction(toQString(row.title()));
        // Held weakly so that a menu entry does not keep a closed buffer alive; choosing an entry
        // whose buffer has gone does nothing.
        std::weak_ptr<EditorBuffer> buffer = row.buffer;
        connect(action, &QAction::triggered, this, [this, buffer] {
            if (auto held = buffer.lock())
                files_.editorTabs().openUnsaved(*held);
        });
    }
    show();
}

} // namespace corvane::ui
