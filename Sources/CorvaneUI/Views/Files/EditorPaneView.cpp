/*
 * Shows the workspace's open editor tabs as a header of tabs and buttons above a stack of pages,
 * one of them current: a text view, a Markdown preview, a file card, a failure or a loading page.
 * Four live updates read the workspace and bring the widgets in line with it; clicks, drags and
 * banner buttons go the other way, as calls on the workspace. Text views are kept by tab id in
 * pages_, with order_ as the list of the last used, while at most one preview is held. shownTabs_
 * ties the tab bar's indexes to tab ids, so a handler has to translate an index through it before
 * it asks the workspace.
 */
#include "CorvaneUI/Views/Files/EditorPaneView.h"

#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/Editor/EditorBannerPresentation.h"
#include "CorvaneUI/Files/Editor/EditorPalette.h"
#include "CorvaneUI/Files/Editor/EditorTabDrag.h"
#include "CorvaneUI/Files/Editor/EditorTabPresentation.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Workspace/EditorTabMenu.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Kit/ReadTracker.h"
#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Views/Common/BusySpinner.h"
#include "CorvaneUI/Views/Common/Divider.h"
#include "CorvaneUI/Views/Common/WindowAnnouncer.h"
#include "CorvaneUI/Views/Files/CompareSheet.h"
#include "CorvaneUI/Views/Files/EditorBannerView.h"
#include "CorvaneUI/Views/Files/EditorColours.h"
#include "CorvaneUI/Views/Files/EditorTabBar.h"
#include "CorvaneUI/Views/Files/EditorTabStrip.h"
#include "CorvaneUI/Views/Files/EditorTextView.h"
#include "CorvaneUI/Views/Files/FileCardView.h"
#include "CorvaneUI/Views/Files/FileIcons.h"
#include "CorvaneUI/Views/Files/FindBar.h"
#include "CorvaneUI/Views/Files/GoToLineField.h"
#include "CorvaneUI/Views/Files/MarkdownPreviewView.h"
#include "CorvaneUI/WindowModel/FrontFiles.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"

#include "CorvaneCore/Remote/Connection/MachineContracts.h"

#include "model/Unicode.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTabBar>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <type_traits>
#include <unordered_set>
#include <utility>

namespace corvane::ui {

namespace {

constexpr const char *tabIdProperty = "editorTabId";

// The bytes are read as UTF-8; a sequence that is not valid becomes replacement characters instead
// of failing.
QString text(const std::string &value) {
    return QString::fromStdString(value);
}

// The find bar over a text view or the read-only preview; it replaces only in an editable one.
template <class View> FindBar::Target findTarget(View *view) {
    // The functions below can outlive the view, since pages and previews are deleted as tabs
    // change. The pointer is then null and each function has an answer for it: no document, an
    // empty cursor, not replaceable, or nothing done.
    QPointer<View> target(view);
    auto document = [target]() -> QTextDocument * {
        // The fill is finished on each call, not once at the start, and the type test is made at
        // compile time, so that the text view needs no finishFill of its own.
        if (!target)
            return nullptr;
        // Find looks at the whole text, also while a long preview is still filled in.
        if constexpr (std::is_same_v<View, MarkdownPreviewView>)
            target->finishFill();
        return target->document();
    };
    // The functions are given by position, so their order has to match the members of
    // FindBar::Target: document, read cursor, write cursor, may replace, take the keyboard.
    return FindBar::Target{document,
                           [target] { return target ? target->textCursor() : QTextCursor(); },
                           [target](const QTextCursor &cursor) {
                               if (target)
                                   target->setTextCursor(cursor);
                           },
                           [target] { return target && !target->isReadOnly(); },
                           [target] {
                               if (target)
                                   target->setFocus(Qt::OtherFocusReason);
                           }};
}

// Turns a task with a bool answer into one without, for a caller that detaches it. The task is
// taken by value, so it lives in this coroutine's own frame until it has finished.
QCoro::Task<> ignoringAnswer(QCoro::Task<bool> task) {
    co_await std::move(task);
}

// What a tab's context menu does in the workspace beyond the tabs, while the menu acts.
EditorTabMenu::Workspace tabMenuWorkspace(WorkspaceFiles &files) {
    // The functions hold `files` by reference, so the result must not be kept past the workspace's
    // life. The tab menu builds one to list its items and a new one when an item is chosen.
    EditorTabMenu::Workspace workspace;
    workspace.canMention = [&files] { return files.canMention(); };
    workspace.showInPanel = [&files] {
        // The panel is shown first, so the reveal and the keyboard are asked for when it is
        // already meant to be visible.
        files.setPanelVisible(true);
        files.requestReveal();
        files.setWantsPanelFocus(true);
    };
    workspace.revealExternally = [&files](const std::filesystem::path &url) {
        files.revealInFileManager(FileLocation{std::nullopt, url.string()});
    };
    workspace.copyPath = [&files](const std::string &path) { files.copyToPasteboard(path); };
    workspace.mention = [&files](std::vector<std::filesystem::path> urls) {
        return files.mention(std::move(urls));
    };
    return workspace;
}

} // namespace

// Most widgets are created here without a parent and get one when makeLayout() puts them into a
// layout; goToLine_ is created there too, since it needs a callback to the pane. The updates are
// bound last because they use all of these widgets. files_ is a plain reference, and filesAlive_
// is what the destructor tests before it touches the workspace.
EditorPaneView::EditorPaneView(const Facets &facets, Services services, QWidget *parent)
    : QWidget(parent), services_(std::move(services)), machines_(facets.machines),
      frontFiles_(facets.frontFiles), files_(facets.files), filesAlive_(&facets.files),
      column_(new QVBoxLayout(this)), tabBar_(new EditorTabBar),
      tabStrip_(new EditorTabStrip(*tabBar_)), placement_(new QToolButton),
      previewButton_(new QToolButton), header_(new QWidget), goToLine_(nullptr),
      banner_(new EditorBannerView), findBar_(new FindBar), content_(new QStackedLayout),
      failure_(new QWidget), message_(new QLabel), reason_(new QLabel), loading_(new QWidget) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    makeLayout();
    followTabBar();
    followPages();
    // Each update is bound by itself, so a change that only one of them reads need not run the
    // others: a new line request should not rebuild the tabs. The pages come first, as
    // renderRequests() looks up views that render() creates.
    LiveUpdate::bind(this, [this] { render(); });
    LiveUpdate::bind(this, [this] { renderRequests(); });
    LiveUpdate::bind(this, [this] { renderGoToLine(); });
    LiveUpdate::bind(this, [this] { renderCompare(); });
}

// The header with the tab bar and the Go to Line field over it while it shows, the divider, the
// banner, the find bar and the content.
void EditorPaneView::makeLayout() {
    auto *header = header_;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 4, 0);
    headerRow->setSpacing(0);
    // The strip takes the spare width, which keeps the two buttons at the end of the row at their
    // own size.
    headerRow->addWidget(tabStrip_, 1);
    previewButton_->setAutoRaise(true);
    previewButton_->setIcon(Icons::named("eye"));
    headerRow->addWidget(previewButton_);
    placement_->setAutoRaise(true);
    headerRow->addWidget(placement_);
    header->setToolTip("Ctrl+Shift+Alt+E moves the keyboard between the editor and the terminal; "
                       "Esc goes back to the terminal.");
    // The Go to Line field lies over the header while it shows, as large as the header, on its
    // own ground and with its controls in the middle; the header keeps its place and height.
    auto *headerArea = new QWidget;
    headerArea->setFixedHeight(headerHeight);
    auto *over = new QGridLayout(headerArea);
    over->setContentsMargins(0, 0, 0, 0);
    // Header and field share cell 0, 0 of the grid. Widgets in one cell overlap, and the one
    // raised last lies on top, which is why renderGoToLine() raises the field when it shows it.
    over->addWidget(header, 0, 0);
    // The announcer is looked up at each announcement and not now, when the pane may not be in its
    // window yet. The guarded pointer covers a callback that comes after the pane is gone.
    QPointer<EditorPaneView> announcing(this);
    goToLine_ = new GoToLineField(files_, [announcing](const std::string &text) {
        if (!announcing)
            return;
        windowAnnouncer(announcing->services_.announce, *announcing)(text);
    });
    // Given its place before it can show: a widget without a parent shows as a window of its
    // own, which takes the window's keyboard.
    over->addWidget(goToLine_, 0, 0);
    goToLine_->hide();
    column_->addWidget(headerArea);
    column_->addWidget(new Divider);
    banner_->onAction = [this](EditorBannerPresentation::Action action) { bannerAction(action); };
    column_->addWidget(banner_);
    column_->addWidget(findBar_);
    column_->addLayout(content_, 1);
    // A failed open: its message, and under it the reason in the smaller secondary line.
    auto *failure = new QVBoxLayout(failure_);
    failure->setSpacing(6);
    failure->addStretch(1);
    for (QLabel *label : {message_, reason_}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        // The texts come from an error at run time. Left to guess the format, a label could read
        // characters such as < as markup and drop part of the message.
        label->setTextFormat(Qt::PlainText);
        failure->addWidget(label);
    }
    failure->addStretch(1);
    QFont caption = reason_->font();
    // The reason is scaled from the label's own font, so it follows the user's font size: 10
    // points give 8.5.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    reason_->setFont(caption);
    reason_->setForegroundRole(QPalette::PlaceholderText);
    // Like the page shown while a file is read: on the editor's ground, in its colours.
    failure_->setAutoFillBackground(true);
    // The first widget added to a stacked layout becomes its current one, so this page is in front
    // until a render picks another.
    content_->addWidget(failure_);
    auto *spinnerLayout = new QVBoxLayout(loading_);
    spinnerLayout->addWidget(new BusySpinner(QStringLiteral("Loading")), 0, Qt::AlignCenter);
    // The page stands where the file's text will, on its ground and in its colours.
    loading_->setAutoFillBackground(true);
    content_->addWidget(loading_);
}

// Clicks, closes, drags, drops and moves of the tabs, and the two header buttons.
void EditorPaneView::followTabBar() {
    // The click is followed, not the change of the current index, so a click on the tab already in
    // front reaches the workspace too. Qt reports index -1 for a click beside the tabs, which the
    // range check drops.
    connect(tabBar_, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(shownTabs_.size()))
            return;
        files_.editorTabs().selectTab(shownTabs_[static_cast<std::size_t>(index)], true);
    });
    tabBar_->onClose = [this](int index) {
        if (index >= 0 && index < static_cast<int>(shownTabs_.size()))
            files_.editorTabs().closeTab(shownTabs_[static_cast<std::size_t>(index)]);
    };
    // The tab is looked up anew when the drag starts, since the group may have changed after the
    // last render. Null is the answer when the index or the tab is no longer known.
    tabBar_->dragData = [this](int index) -> QMimeData * {
        if (index < 0 || index >= static_cast<int>(shownTabs_.size()))
            return nullptr;
        const EditorTabGroup *group = files_.editorTabs().tabs();
        const EditorTab *tab =
            group ? group->find(shownTabs_[static_cast<std::size_t>(index)]) : nullptr;
        return tab ? EditorTabDrag::mimeData(*tab) : nullptr;
    };
    tabBar_->takesFiles = [this] { return files_.editorTabs().takesDroppedFiles(); };
    tabBar_->onDropFiles = [this](int index, std::vector<std::filesystem::path> dropped) {
        // The drop is carried out asynchronously, so it is given the tab's id and not its index,
        // which may mean another tab by the time the files are open.
        if (index >= 0 && index < static_cast<int>(shownTabs_.size()))
            detach(ignoringAnswer(files_.editorTabs().dropFiles(
                       std::move(dropped), shownTabs_[static_cast<std::size_t>(index)])),
                   "opening files dropped on a tab");
    };
    connect(tabBar_, &QTabBar::tabMoved, this, [this](int from, int to) {
        if (from < 0 || to < 0 || from >= static_cast<int>(shownTabs_.size()) ||
            to >= static_cast<int>(shownTabs_.size()))
            return;
        // Both ids are copied before the swap, which would exchange them. shownTabs_ has to follow
        // the bar at once, because later signals carry indexes in the new order and may come
        // before the next render. With A, B, C and a move from 0 to 1 the list becomes B, A, C,
        // and the workspace is told to move A to B.
        const Uuid moved = shownTabs_[static_cast<std::size_t>(from)];
        const Uuid target = shownTabs_[static_cast<std::size_t>(to)];
        std::swap(shownTabs_[static_cast<std::size_t>(from)],
                  shownTabs_[static_cast<std::size_t>(to)]);
        files_.editorTabs().moveTab(moved, target);
    });
    connect(previewButton_, &QToolButton::clicked, this,
            [this] { files_.editorTabs().togglePreview(); });
    // Qt sends customContextMenuRequested only under this policy; with the default one the
    // connection below would stay silent.
    tabBar_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tabBar_, &QTabBar::customContextMenuRequested, this,
            [this](const QPoint &at) { showTabMenu(at); });
    // Only the workspace is told; the button's icon and words follow when renderTabs() reads the
    // new placement.
    connect(placement_, &QToolButton::clicked, this, [this] {
        files_.setPlacement(files_.placement() == WorkspaceFiles::Placement::below
                                ? WorkspaceFiles::Placement::beside
                                : WorkspaceFiles::Placement::below);
    });
}

void EditorPaneView::showTabMenu(const QPoint &at) {
    // The position is in the tab bar's coordinates, both here and where it is mapped to the screen
    // for the menu. Without a tab under it there is no menu.
    const int index = tabBar_->tabAt(at);
    if (index < 0 || index >= static_cast<int>(shownTabs_.size()))
        return;
    const Uuid id = shownTabs_[static_cast<std::size_t>(index)];
    const EditorTabGroup *group = files_.editorTabs().tabs();
    const EditorTab *tab = group ? group->find(id) : nullptr;
    if (!tab)
        return;
    // Shown without a nested event loop, which would run other tasks inside it.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto &item :
         EditorTabMenu::items(files_.editorTabs(), tabMenuWorkspace(files_), *tab)) {
        // An item without an action stands for a separator.
        if (!item.action) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(text(item.title));
        action->setEnabled(item.enabled);
        const auto chosen = *item.action;
        // The menu stays open after this function has returned, so the action keeps the id and the
        // choice by value and finds the tab again when it is triggered. If the tab was closed in
        // the meantime, nothing happens; a captured pointer to the tab could dangle.
        connect(action, &QAction::triggered, this, [this, id, chosen] {
            const EditorTabGroup *now = files_.editorTabs().tabs();
            if (const EditorTab *still = now ? now->find(id) : nullptr)
                EditorTabMenu::perform(files_.editorTabs(), tabMenuWorkspace(files_), *still,
                                       chosen);
        });
    }
    // popup() returns at once, and the menu deletes itself when it closes.
    menu->popup(tabBar_->mapToGlobal(at));
}

// The pages of the tabs, which the tabs ask to let go, and whose places they keep.
void EditorPaneView::followPages() {
    // The functions set below are stored in the workspace's tabs, which may live longer than the
    // pane. Each checks the guarded pointer first, and the destructor takes them out again.
    QPointer<EditorPaneView> self(this);
    files_.editorTabs().onDropPage = [self](const Uuid &tab) {
        if (self)
            self->dropPage(tab);
    };
    // No value means that this pane has no page for the tab, which differs from 0, the top of the
    // text.
    files_.editorTabs().pageTop = [self](const Uuid &tab) -> std::optional<std::int64_t> {
        if (!self)
            return std::nullopt;
        auto found = self->pages_.find(tab);
        if (found == self->pages_.end())
            return std::nullopt;
        // The scroll bar's value is taken as the number of the block at the top, and the answer is
        // that block's offset in characters. For the text "ab", "cd" on two lines, scrolled to 1,
        // the answer is 3: two letters and the line's end.
        EditorTextView *view = found->second.view;
        const QTextBlock top =
            view->document()->findBlockByNumber(view->verticalScrollBar()->value());
        return top.isValid() ? top.position() : 0;
    };
    // Answers whether a page took the place, so that the caller can tell when there was none to
    // move. A place holds a start and a length but showPlace() wants both ends: start 10 and
    // length 5 become 10 and 15.
    files_.editorTabs().placePage = [self](const Uuid &tab, const EditorPlace &place) {
        if (!self)
            return false;
        auto found = self->pages_.find(tab);
        if (found == self->pages_.end())
            return false;
        found->second.view->showPlace(
            {static_cast<int>(place.selection.location),
             static_cast<int>(place.selection.location + place.selection.length)},
            static_cast<int>(place.top));
        return true;
    };
}

EditorPaneView::~EditorPaneView() {
    // The sheet's parent is the window and not the pane, so it would otherwise stay after the
    // pane. compare_ is empty if the sheet went first.
    if (compare_)
        delete compare_.data();
    // The workspace may be destroyed before the pane, and files_ would then refer to nothing;
    // hence the test through filesAlive_.
    if (filesAlive_) {
        filesAlive_->editorTabs().onDropPage = nullptr;
        filesAlive_->editorTabs().pageTop = nullptr;
        filesAlive_->editorTabs().placePage = nullptr;
    }
}

MarkdownPreviewView *EditorPaneView::frontPreview() const {
    // The preview must belong to the tab now in front, not merely exist. After a change of tab,
    // and before render() has caught up, the answer is therefore null instead of the former tab's
    // preview.
    const EditorTab *front = files_.editorTabs().frontEditor();
    if (!preview_ || !front || !front->showsPreview || previewTab_ != front->id)
        return nullptr;
    return preview_;
}

MarkdownPreviewView *EditorPaneView::preview(const Uuid &tab,
                                             const std::shared_ptr<EditorBuffer> &buffer) {
    // Tab and buffer both have to match: a view is built on one buffer, so a tab that got another
    // one needs a new view. The old view is dropped before the new one is made, which keeps it to
    // one at a time.
    if (preview_ && previewTab_ == tab && preview_->buffer() == buffer)
        return preview_;
    dropPreview();
    auto *view = new MarkdownPreviewView(buffer, services_.background, files_.services(),
                                         files_.editorTabs().previewStart(tab));
    QPointer<EditorPaneView> self(this);
    // The tab's id is captured by value, so a scroll reported late is stored for the tab it
    // happened in and not for the one in front.
    view->onScrolled = [self, tab](int line) {
        if (self)
            self->files_.editorTabs().previewScrolled(line, tab);
    };
    // The link callback holds the buffer weakly, so the callback by itself does not keep a closed
    // file's buffer alive.
    std::weak_ptr<EditorBuffer> weak = buffer;
    view->onLink = [self, weak](const std::string &link) -> std::optional<std::string> {
        const auto held = weak.lock();
        if (!self || !held)
            return std::nullopt;
        return self->files_.openPreviewLink(link, *held);
    };
    view->onEscape = [self] {
        if (self)
            self->files_.focusTerminal();
    };
    // A request for the keyboard stands until a view reports that it has it. Clearing it here
    // keeps a later render from pulling the keyboard back into the editor.
    view->onFocused = [self] {
        if (self && self->files_.wantsEditorFocus())
            self->files_.setWantsEditorFocus(false);
    };
    // The first build can be shown after render() has returned, when nothing else would report
    // that the pane is filled.
    view->onFirstBuildShown = [self] {
        if (self)
            self->tellIfFilled();
    };
    content_->addWidget(view);
    preview_ = view;
    previewTab_ = tab;
    return view;
}

// A preview lives while its tab shows it in front; where it was is kept by the workspace.
void EditorPaneView::dropPreview() {
    if (!preview_)
        return;
    // deleteLater() leaves the widget alive until the event loop runs, so it is taken out of the
    // stack and preview_ is cleared right away. previewTab_ keeps its old id, which is why its
    // readers test preview_ first.
    content_->removeWidget(preview_);
    preview_->deleteLater();
    preview_ = nullptr;
}

void EditorPaneView::renderGoToLine() {
    const EditorTab *front = files_.editorTabs().frontEditor();
    // A card, a failure or a tab still loading has no buffer and so no lines: the field hides when
    // such a tab comes to the front, even if the workspace still wants it shown.
    const bool visible = files_.finders().isGoToLineVisible() && front && front->buffer();
    const int focus = files_.finders().goToLineFocusRequest();
    if (visible && !goToLineShown_) {
        goToLine_->show();
        goToLine_->raise();
        goToLineShown_ = true;
        // The request that opened the field counts as done, or the next run would answer it again
        // with refocus(). Opened at count 4, the field stores 4 and takes the keyboard again at 5.
        goToLineFocusDone_ = focus;
        goToLine_->start();
    } else if (visible && focus != goToLineFocusDone_) {
        goToLineFocusDone_ = focus;
        goToLine_->refocus();
    } else if (!visible && goToLineShown_) {
        goToLineShown_ = false;
        goToLine_->hide();
    }
}

// The comparison sheet stands while the workspace compares a buffer; closing it ends that.
void EditorPaneView::renderCompare() {
    const std::shared_ptr<EditorBuffer> &comparing = files_.editorTabs().comparing();
    if (compare_ && (!comparing || compare_->buffer() != comparing)) {
        // compare_ is emptied before the close, so whatever the closing sets off no longer finds
        // this sheet as the current one.
        CompareSheet *old = compare_;
        compare_ = nullptr;
        old->close();
        old->deleteLater();
    }
    if (!comparing || compare_)
        return;
    // Stays empty for a file on this computer. A machine without a badge still gets general words,
    // so that its file is not presented as a local one.
    std::optional<std::string> computer;
    if (comparing->machine()) {
        auto badge = machines_.machineBadge(comparing->machine());
        computer = badge ? badge->name : std::string("its computer");
    }
    auto *sheet = new CompareSheet(comparing, computer, services_.background, window());
    compare_ = sheet;
    QPointer<EditorPaneView> self(this);
    std::weak_ptr<EditorBuffer> shown = comparing;
    // Closing also happens when the sheet for one buffer gives way to another's. The handler
    // therefore ends the comparison only if the workspace still compares the buffer this sheet was
    // opened for; otherwise the old sheet would end the new comparison.
    connect(sheet, &QDialog::finished, this, [self, shown] {
        if (self && self->files_.editorTabs().comparing() &&
            self->files_.editorTabs().comparing() == shown.lock())
            self->files_.editorTabs().setComparing(nullptr);
    });
    // open() returns at once, whereas exec() would run a nested event loop in the middle of a
    // render.
    sheet->open();
}

// A tab's text view can be kept while its preview is in front, so a result here does not mean that
// the text is visible. Callers that care also ask frontPreview().
EditorTextView *EditorPaneView::frontText() const {
    const EditorTab *front = files_.editorTabs().frontEditor();
    if (!front || !front->buffer())
        return nullptr;
    auto found = pages_.find(front->id);
    return found == pages_.end() ? nullptr : found->second.view;
}

void EditorPaneView::renderTabs() {
    // The bar is changed in place, by position: surplus tabs go from the end, missing ones are
    // appended, and each index gets its look anew. When B of A, B, C is closed, the third tab is
    // removed and the second one becomes C.
    const std::vector<EditorTab> tabs = files_.editorTabs().tabList();
    const EditorTab *front = files_.editorTabs().frontEditor();
    // The changes below come from the workspace, so the bar's signals are held back until this
    // function returns and none is taken for the user's doing.
    const QSignalBlocker quiet(tabBar_);
    while (tabBar_->count() > static_cast<int>(tabs.size()))
        tabBar_->removeTab(tabBar_->count() - 1);
    shownTabs_.clear();
    std::vector<std::string> names;
    for (const EditorTab &tab : tabs)
        names.push_back(tab.url.filename().string());
    // Found over all tabs before the loop, because whether a tab shows its folder depends on the
    // names of the others.
    const std::unordered_set<std::string> shared = EditorTabPresentation::sharedNames(names);
    const std::string userHome = QDir::homePath().toStdString();
    // The theme is passed on in every run, so a change of theme reaches the tabs through the same
    // update as a change of name.
    tabBar_->setTheme(frontFiles_.editorTheme());
    for (std::size_t index = 0; index < tabs.size(); ++index) {
        const EditorTab &tab = tabs[index];
        shownTabs_.push_back(tab.id);
        const std::string name = tab.url.filename().string();
        const EditorBuffer *buffer = tab.buffer();
        const bool dirty = buffer && buffer->isDirty();
        const int at = static_cast<int>(index);
        if (at >= tabBar_->count())
            tabBar_->addTab(text(name));
        // home stays empty for a local file, without a machines model, and for a machine whose
        // home is not listed; the help text is then made without it.
        std::optional<std::string> computer, home;
        if (tab.machine()) {
            auto badge = machines_.machineBadge(tab.machine());
            computer = badge ? badge->name : std::string("its computer");
            if (const MachinesModel *machines = services_.machines) {
                const auto &homes = machines->homes();
                if (auto found = homes.find(*tab.machine()); found != homes.end())
                    home = found->second;
            }
        }
        EditorTabBar::Look look;
        look.name = text(name);
        // A remote file cannot be asked for its icon, and a local one is not asked either: the
        // name says enough, and asking could wait on a slow disk.
        look.icon = FileIcons::forFile(name);
        look.help = text(EditorTabPresentation::help(
            tab, files_.root().location(), buffer ? std::optional(buffer->format()) : std::nullopt,
            dirty, computer, home));
        std::optional<std::string> folder;
        // The lookup uses the lowercased name, so the set has to hold lowercased names; README.md
        // and readme.md are then treated as one name.
        if (shared.contains(unicode::lowercased(name)))
            folder = EditorTabPresentation::folderText(tab, files_.root().location(), userHome);
        look.folder = folder ? text(*folder) : QString();
        look.accessibleName = text(EditorTabPresentation::accessibilityName(name, folder, dirty));
        // Compared by id, because `tabs` is a copy and `front` does not point into it.
        look.isFront = front && front->id == tab.id;
        look.isDirty = dirty;
        tabBar_->setLook(at, look);
        tabBar_->setTabData(at, text(tab.id.lowercaseText()));
        if (front && front->id == tab.id)
            tabBar_->setCurrentIndex(at);
    }
    // Tabs added while the pane is out of sight leave the header's layout with the empty bar's
    // height: it came into view with its tabs cut away until the next turn.
    tabBar_->updateGeometry();
    tabStrip_->followTabs();
    // A new front tab comes into view, gliding there.
    if (front && front->id != revealedFront_) {
        // Only a change of the front tab moves the strip. This function also runs when, say, a
        // buffer becomes dirty, and a strip the user has scrolled elsewhere should stay put then.
        revealedFront_ = front->id;
        tabStrip_->revealCurrent();
    }
    // Icon and words tell what a click will do, not how things stand: with the editor below the
    // terminal, the button offers the place beside it.
    const bool below = files_.placement() == WorkspaceFiles::Placement::below;
    placement_->setIcon(Icons::named(below ? "rectangle.split.2x1" : "rectangle.split.1x2"));
    placement_->setToolTip(below ? "Move the editor beside the terminal"
                                 : "Move the editor below the terminal");
    placement_->setAccessibleName(below ? "Move editor beside terminal"
                                        : "Move editor below terminal");
}

void EditorPaneView::renderBanner(EditorBuffer *buffer) {
    if (!buffer) {
        // Without a buffer the banner's target is cleared along with its words, so an action that
        // still arrives finds nothing to act on.
        bannerBuffer_.reset();
        banner_->present(std::nullopt);
        return;
    }
    std::optional<std::string> computer;
    if (buffer->machine()) {
        auto badge = machines_.machineBadge(buffer->machine());
        computer = badge ? badge->name : std::string("its computer");
    }
    // How a save on another computer went shows in the status bar, not here.
    bannerBuffer_ = buffer->shared_from_this();
    banner_->present(EditorBannerPresentation::make(buffer->conflict(), buffer->conflictKept(),
                                                    buffer->url().filename().string(),
                                                    buffer->readOnlyReason(), computer));
}

// A banner's button, for the buffer the banner was shown for.
void EditorPaneView::bannerAction(EditorBannerPresentation::Action action) {
    // The strong reference keeps the buffer alive for the length of the call. If it went away
    // while the banner was up, the button does nothing.
    const std::shared_ptr<EditorBuffer> held = bannerBuffer_.lock();
    if (!held)
        return;
    switch (action) {
    case EditorBannerPresentation::Action::compare:
        files_.editorTabs().compare(held);
        break;
    case EditorBannerPresentation::Action::reload:
        detach(held->reloadFromDisk(), "reload from the banner");
        break;
    case EditorBannerPresentation::Action::keepMine:
        held->keepMine();
        break;
    case EditorBannerPresentation::Action::close:
        // Tabs are closed by id, which the banner does not hold, so the tab in front stands for
        // it.
        if (const EditorTab *front = files_.editorTabs().frontEditor())
            files_.editorTabs().closeTab(front->id);
        break;
    }
}

EditorTextView *EditorPaneView::page(const Uuid &tab, const std::shared_ptr<EditorBuffer> &buffer) {
    auto found = pages_.find(tab);
    // The tab's content was replaced, for instance by a new load, and the old view still shows the
    // former buffer. dropPage() erases the entry, so the iterator has to be reset before the test
    // below.
    if (found != pages_.end() && found->second.buffer != buffer) {
        dropPage(tab);
        found = pages_.end();
    }
    if (found == pages_.end()) {
        auto *view = new EditorTextView(buffer);
        QPointer<EditorPaneView> self(this);
        view->onEscape = [self] {
            if (self)
                self->files_.focusTerminal();
        };
        view->onFocused = [self] {
            if (self && self->files_.wantsEditorFocus())
                self->files_.setWantsEditorFocus(false);
        };
        // A tab whose view was let go earlier, or that has a place from elsewhere, opens where it
        // was. This is done before the view joins the stack, so it does not first appear at the
        // top.
        if (std::optional<EditorPlace> place = files_.editorTabs().place(tab)) {
            view->showPlace({static_cast<int>(place->selection.location),
                             static_cast<int>(place->selection.location + place->selection.length)},
                            static_cast<int>(place->top));
        }
        content_->addWidget(view);
        found = pages_.emplace(tab, Page{view, buffer}).first;
    }
    // The tab is taken out of the list and put back in front, so it stands there once and the back
    // holds the tabs that have gone longest without being shown.
    std::erase(order_, tab);
    order_.insert(order_.begin(), tab);
    while (order_.size() > keptPages) {
        letGo(order_.back());
    }
    return found->second.view;
}

void EditorPaneView::letGo(const Uuid &tab) {
    auto found = pages_.find(tab);
    if (found != pages_.end()) {
        // Selection and top are read while the view still exists and given to the workspace, from
        // which page() restores them. A selection from 10 to 15 is stored as start 10 and length
        // 5.
        EditorTextView *view = found->second.view;
        const QTextCursor cursor = view->textCursor();
        const QTextBlock top =
            view->document()->findBlockByNumber(view->verticalScrollBar()->value());
        files_.editorTabs().remember(
            tab,
            EditorPlace{{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()},
                        top.isValid() ? top.position() : 0});
    }
    dropPage(tab);
}

// Nothing is remembered here; letGo() does that before it calls this. A tab without a page is
// fine, so callers need not check.
void EditorPaneView::dropPage(const Uuid &tab) {
    std::erase(order_, tab);
    auto found = pages_.find(tab);
    if (found == pages_.end())
        return;
    content_->removeWidget(found->second.view);
    // Deletion is put off to the event loop, since the request may come from within one of the
    // view's own callbacks.
    found->second.view->deleteLater();
    pages_.erase(found);
}

// Tells whether the front tab has yet to show its content: it is loading, or it wants a Markdown
// preview that is missing, belongs to another tab or has not shown its first build. A failure or a
// card counts as filled, and so does a pane without tabs.
bool EditorPaneView::isFilling() const {
    const EditorTab *front = files_.editorTabs().frontEditor();
    if (!front)
        return false;
    if (front->isLoading())
        return true;
    const EditorBuffer *buffer = front->buffer();
    return buffer && front->showsPreview && buffer->isMarkdown() &&
           (!preview_ || previewTab_ != front->id || !preview_->hasShownFirstBuild());
}

// Runs after each render and after a preview's first build, so onFilled can be called many times
// for the same content and has to bear it.
void EditorPaneView::tellIfFilled() {
    if (onFilled && !isFilling())
        onFilled();
}

void EditorPaneView::render() {
    // renderShown() returns early in several places; kept apart from it, the check below runs
    // after every one of them.
    renderShown();
    tellIfFilled();
}

void EditorPaneView::renderShown() {
    renderTabs();
    const EditorPalette colours = EditorPalette::make(frontFiles_.editorTheme());
    const QPalette surfaces = EditorColours::palette(colours, palette());
    // Coloured on every run, also when another page is in front, so that neither appears in a
    // former theme's colours later.
    loading_->setPalette(surfaces);
    failure_->setPalette(surfaces);
    const EditorTab *front = files_.editorTabs().frontEditor();
    if (!front) {
        dropPreview();
        previewButton_->hide();
        renderBanner(nullptr);
        findBar_->hide();
        return;
    }
    // The tab's wish alone is not enough: a file that is still loading or is not Markdown falls
    // through to the pages below.
    const bool previewing = front->showsPreview && front->buffer() && front->buffer()->isMarkdown();
    previewButton_->setVisible(files_.editorTabs().canPreview());
    const std::string key = " (" + Shortcuts::displayText("togglePreview") + ")";
    previewButton_->setToolTip(
        toQString((previewing ? "Show the Markdown source" : "Show the Markdown rendered") + key));
    previewButton_->setAccessibleName(previewing ? "Show Markdown source"
                                                 : "Show Markdown preview");
    previewButton_->setCheckable(true);
    previewButton_->setChecked(previewing);
    if (previewing) {
        std::shared_ptr<EditorBuffer> held = front->buffer()->shared_from_this();
        renderBanner(held.get());
        MarkdownPreviewView *shown = preview(front->id, held);
        shown->setPalette(colours);
        // The view is made current before it may take the keyboard, since a page hidden behind
        // another in the stack cannot hold it. The find bar's target is set in the same run, so it
        // does not keep searching the former page.
        content_->setCurrentWidget(shown);
        takeAskedKeyboard(*shown);
        findBar_->setTarget(findTarget(shown));
        return;
    }
    // Reached when the front tab shows no preview; going back to one later builds a new view at
    // the line the workspace kept.
    dropPreview();
    if (EditorBuffer *buffer = front->buffer()) {
        std::shared_ptr<EditorBuffer> held = buffer->shared_from_this();
        renderBanner(buffer);
        // The text view may be one kept from before, so its palette is set again each time and not
        // just when it is created.
        EditorTextView *view = page(front->id, held);
        view->setPalette(colours);
        content_->setCurrentWidget(view);
        takeAskedKeyboard(*view);
        findBar_->setTarget(findTarget(view));
        return;
    }
    renderBanner(nullptr);
    findBar_->hide();
    if (front->isLoading()) {
        content_->setCurrentWidget(loading_);
        return;
    }
    if (const auto *error = std::get_if<CorvaneError>(&front->content)) {
        const auto failure = EditorTabPresentation::failure(*error);
        message_->setText(text(failure.message));
        reason_->setText(text(failure.reason.value_or("")));
        // The reason's label is hidden when there is none, so that the message does not share the
        // centre with an empty line.
        reason_->setVisible(failure.reason.has_value());
    } else if (const auto *card = std::get_if<FileCard>(&front->content)) {
        // The card view is made for the first card and then used again for later ones, whichever
        // tab they belong to.
        if (!card_) {
            card_ = new FileCardView(files_);
            content_->addWidget(card_);
        }
        card_->show(*card);
        content_->setCurrentWidget(card_);
        return;
    }
    content_->setCurrentWidget(failure_);
}

void EditorPaneView::takeAskedKeyboard(QWidget &front) {
    // The request is only read here. It is cleared by the view's onFocused once the keyboard has
    // arrived, so a request made while the pane is invisible stands until a later call can meet
    // it.
    bool asked = false;
    {
        // Read unwatched: a request re-runs the requests' render, not the pages'.
        ReadTracker quiet;
        asked = files_.wantsEditorFocus();
    }
    if (asked && isVisible())
        front.setFocus(Qt::OtherFocusReason);
}

// The workspace's requests to the front editor: the keyboard, a line to go to, a find action.
void EditorPaneView::renderRequests() {
    // All requests are read before the first return, so this update follows them even while there
    // is no view. Returning early leaves their serials unmarked, and they are still open when a
    // view exists.
    const bool wantsFocus = files_.wantsEditorFocus();
    const auto &line = files_.finders().lineRequest();
    const auto &find = files_.finders().findRequest();
    const EditorTab *front = files_.editorTabs().frontEditor();
    EditorTextView *view = frontText();
    MarkdownPreviewView *shownPreview = frontPreview();
    if (!view && !shownPreview)
        return;
    // The preview goes first because a text view of the same tab may be kept behind it.
    if (wantsFocus)
        takeAskedKeyboard(shownPreview ? static_cast<QWidget &>(*shownPreview) : *view);
    // A line request names its editor, so it waits while another tab or a preview is in front. The
    // serial sets a new request apart from a repeated run: after request 7 is done, further runs
    // with 7 do not pull the text back to that line.
    if (view && !shownPreview && line && front && line->editor == front->id &&
        line->serial != lineSerialDone_) {
        lineSerialDone_ = line->serial;
        view->showLine(line->location.line, line->location.column);
        files_.finders().lineShown(line->serial);
    }
    if (find && find->serial != findSerialDone_) {
        // Marked before the step runs, so that a run set off by the step itself does not carry it
        // out twice. Find requests also work on a preview, as renderShown() has pointed the bar at
        // it.
        findSerialDone_ = find->serial;
        using Action = WorkspaceFinders::FindAction;
        // The find bar's step for each request; what a step finds or replaces, the bar shows.
        static constexpr std::pair<Action, void (*)(FindBar &)> steps[] = {
            {Action::showFindInterface, [](FindBar &bar) { bar.showFind(); }},
            {Action::showReplaceInterface, [](FindBar &bar) { bar.showReplace(); }},
            {Action::nextMatch, [](FindBar &bar) { bar.findNext(); }},
            {Action::previousMatch, [](FindBar &bar) { bar.findPrevious(); }},
            {Action::setSearchString, [](FindBar &bar) { bar.useSelection(); }},
            {Action::replace, [](FindBar &bar) { bar.replace(); }},
            {Action::replaceAndFind, [](FindBar &bar) { bar.replace(); }},
            {Action::replaceAll, [](FindBar &bar) { bar.replaceAll(); }},
            {Action::hideFindInterface, [](FindBar &bar) { bar.hideBar(); }},
        };
        // An action that is not in the table does nothing. Replace and replace-and-find both lead
        // to the same step of the bar.
        for (const auto &[action, step] : steps)
            if (action == find->action)
                step(*findBar_);
    }
}

} // namespace corvane::ui
