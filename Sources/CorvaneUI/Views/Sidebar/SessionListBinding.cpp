/*
 * Joins the session list's view to the window's models in both directions. Model changes lead to
 * render(), which builds a whole list state and presents it, while a change touching only what
 * rows read goes through refreshRows(), which replaces single lines. To keep drawing cheap, rows,
 * fold marks and collapsed flags are kept between drawings together with a record of what they
 * read, and are worked out again only when that record or their sessions change. The view's
 * signals and callbacks, set up in wire(), go back to the models or open menus. Both paths share
 * shownItems_ and rowInputsKept_, which must describe the same drawing.
 */
#include "CorvaneUI/Views/Sidebar/SessionListBinding.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/App/IndexStatus.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Settings/WelcomeContent.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/Views/Sidebar/ReadLatch.h"
#include "CorvaneUI/Views/Sidebar/SessionListView.h"
#include "CorvaneUI/WindowModel/EarlierFolds.h"
#include "CorvaneUI/WindowModel/SessionArchiving.h"
#include "CorvaneUI/WindowModel/TabNavigation.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WelcomePane.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QMenu>

namespace corvane::ui {

namespace {

// The placeholder of a list filtered to one remote computer whose sessions are not all here yet.
std::optional<ListPlaceholder> unsettledPlaceholder(const SessionFilter &filter,
                                                    const MachinesModel *machines,
                                                    const WindowMachines &window) {
    // Applies only when the filter names a remote machine that is still unsettled. In every other
    // case the caller falls back to the general placeholder.
    if (!machines || !filter.machine || !filter.machine->machine() ||
        !machines->unsettled().contains(*filter.machine->machine()))
        return std::nullopt;
    const MachineID &machine = *filter.machine->machine();
    // A computer no longer in the settings stands under the placeholder badge.
    const MachineBadge badge = *window.machineBadge(machine);
    // Stays empty when nothing is being copied from this machine, and the wording is asked for
    // with that.
    std::optional<MachineCopying> copying;
    for (const MachineCopying &line : machines->copying())
        if (line.machine == machine) {
            copying = line;
            break;
        }
    // A machine without a status counts as not having finished its first sync.
    const auto status = machines->status(machine);
    const bool firstSyncDone = status && status->mirror.isFirstSyncDone;
    const MachineWording::EmptyList wording =
        MachineWording::emptyList(badge.name, badge.state, copying, firstSyncDone);
    return ListPlaceholder{wording.title, badge.icon, wording.description};
}

} // namespace

// The binding is a child of the view and is destroyed with it. It has two latches: liveInputs_ for
// marks and folds, which the drawing replays, and rowReads_ for rows, whose callback schedules a
// pass of its own.
SessionListBinding::SessionListBinding(const Services &services, Facets facets,
                                       WindowActions window, SessionListView &view,
                                       SessionActionsMenu::Options menuOptions)
    : QObject(&view), services_(services), facets_(facets), window_(std::move(window)), view_(view),
      menuOptions_(std::move(menuOptions)), liveInputs_(new ReadLatch(this)),
      rowReads_(new ReadLatch(this, [this] {
          // Every change of one turn is read in one pass, after it.
          if (std::exchange(refreshesRows_, true))
              return;
          // The queued call runs once control is back in the event loop. Ten changes in one turn
          // thus cost one pass: the first sets refreshesRows_ and queues, the other nine find it
          // set and return. refreshRows() clears the flag again.
          QMetaObject::invokeMethod(
              this, [this] { refreshRows(); }, Qt::QueuedConnection);
      })) {
    // These two are set here whatever the caller passed: menus of this list act on its selection
    // and don't offer the grid.
    menuOptions_.honoursSelection = true;
    menuOptions_.offersGrid = false;
    wire();
    LiveUpdate::bind(this, [this] { render(); });
}

// The key is looked up among the groups of this moment, so a menu asked for a group that has just
// gone does nothing.
void SessionListBinding::showGroupMenu(const ProjectKey &key, const QPoint &at) {
    for (const ProjectGroup &group : facets_.browser.groups())
        if (group.id == key) {
            auto *menu = new QMenu(&view_);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            window_.fillGroupMenu(*menu, group, menuOptions_);
            // A menu that is never shown never closes, so WA_DeleteOnClose wouldn't free it and it
            // is deleted by hand.
            if (menu->isEmpty()) {
                delete menu;
                return;
            }
            // popup() returns at once, which is why the menu lives on the heap and deletes itself
            // when closed.
            menu->popup(at);
            return;
        }
}

FilterBarState SessionListBinding::filterBarState() const {
    const SessionFilter &filter = facets_.browser.filter();
    FilterBarState state{filter};
    state.machines = facets_.machines.filterableMachines();
    state.showsArchived = facets_.machines.showsArchivedToggle();
    return state;
}

void SessionListBinding::showContextMenu(const SessionKey &key, const QPoint &at) {
    // The session may have left since the row was drawn; then no menu opens.
    const auto session = facets_.tabs.session(key);
    if (!session)
        return;
    auto *menu = new QMenu(&view_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    window_.fillMenu(*menu, *session, menuOptions_);
    menu->popup(at);
}

// All three sources are needed together. If one is absent, the run fields keep their defaults
// rather than being half filled.
void SessionListBinding::fillRunState(SessionRowInputs &inputs, const Runs &runs) {
    if (!runs.lookup || !runs.reports || !runs.elsewhere)
        return;
    const RunLookup &lookup = *runs.lookup;
    const SessionSummary &session = inputs.session;
    const bool runsHere = lookup.runningKey(session).has_value();
    inputs.isRunning = runsHere;
    inputs.activity = lookup.activity(session);
    inputs.hasUnreadTurn = runs.reports->hasUnreadTurn(session);
    const auto &elsewhere = runs.elsewhere->runningElsewhere();
    // Running here wins over running elsewhere, so the two flags are never both set.
    inputs.isRunningElsewhere = !runsHere && elsewhere.contains(session);
    inputs.isRunningStateUnknown =
        lookup.isRunningStateUnknown(session) || lookup.isOwnStateUnknown(session);
}

// Gathers what a row shows. It is called inside rowReads_->watching(), so what it reads is what
// later decides whether the row must be read again; a value fetched outside it would not refresh
// the row.
SessionRowInputs SessionListBinding::rowInputs(const SessionSummary &session) const {
    SessionRowInputs inputs{session};
    inputs.status = facets_.browser.status(session.key());
    inputs.isListRow = true;
    fillRunState(inputs, services_.runs);
    // Badge and help are for sessions on another machine. A machine without a badge leaves the
    // badge unset, but the help is still filled in.
    if (const MachinesModel *machines = services_.machines; machines && session.machine()) {
        const auto badge = machines->badges().find(*session.machine());
        if (badge != machines->badges().end())
            inputs.machine = badge->second;
        inputs.help = facets_.machines.rowHelp(session);
    }
    return inputs;
}

// Finds the row kept from the last drawing or makes a new one, and adds it to drawn. It tries the
// cursor's place and the next one, then the index if there is one, and reads the session afresh
// only when both fail. Rows must be asked for in list order for the cursor to hit.
std::shared_ptr<const SessionListItem>
SessionListBinding::listedRow(const SessionSummary &session, int inset, DrawnRows &drawn) const {
    // Keys are compared by address, not by value: a row matches only if the session hands out the
    // very key object the row points at. An equal key at another address is treated as a new row.
    // Emptied places hold null and never match.
    auto isFor = [&](std::size_t index) {
        return index < rowInputsKept_.size() && rowInputsKept_[index].key == &session.key();
    };
    // A kept row moves to this drawing; its place is left empty, as no row takes it twice.
    auto keep = [&](std::size_t index) -> std::shared_ptr<const SessionListItem> {
        // The next row is expected right after this one, and a hit ends the run of misses.
        keptCursor_ = index + 1;
        keptMisses_ = 0;
        DrawnRow &row = drawn.emplace_back(std::move(rowInputsKept_[index]));
        // Moving a raw pointer leaves the old value behind, so the emptied place must be cleared
        // or a later search could match it.
        rowInputsKept_[index].key = nullptr;
        if (row.reads.hasChanged()) {
            // Reading through the latch again also renews the record in row.reads, so the row goes
            // on hearing of changes even when the result is the same.
            auto inputs = std::make_shared<const SessionRowInputs>(
                rowReads_->watching(row.reads, [&] { return rowInputs(session); }));
            // Most changes of what a row reads leave what it shows: its line stays the same.
            if (*inputs == *row.inputs && row.inset == inset)
                return row.item;
            // The key points into the inputs, so it has to follow them as soon as they are
            // replaced; the old inputs may be freed here.
            row.inputs = std::move(inputs);
            row.key = &row.inputs->session.key();
            row.item = SessionListPresentation::sessionRow(row.inputs, session, inset);
            row.inset = inset;
            return row.item;
        }
        // A row that moved under a worktree's folder, or out of one, stands in differently.
        if (row.inset != inset) {
            // Nothing the row reads has changed, so the inputs are reused and only the line is
            // built again.
            row.item = SessionListPresentation::sessionRow(row.inputs, session, inset);
            row.inset = inset;
        }
        return row.item;
    };
    // The row where the last drawing had it, or one further on when a row before it left.
    for (const std::size_t index : {keptCursor_, keptCursor_ + 1})
        if (isFor(index))
            return keep(index);
    // A changed row is new here. Several in a row are rows removed or moved in numbers: find
    // where the kept ones go on, with an index made once per drawing.
    if (++keptMisses_ >= 3 && keptIndex_.empty())
        for (std::size_t index = 0; index < rowInputsKept_.size(); ++index)
            if (rowInputsKept_[index].key)
                keptIndex_.emplace(rowInputsKept_[index].key, index);
    // The place is checked again because a row may have been taken since the index was made. With
    // A to F kept and A, B and C removed, D and E each miss at A and B and are read afresh; F is
    // the third miss, so the index is made and F is found at place 5. The cursor then stands at 6.
    if (const auto found = keptIndex_.find(&session.key());
        found != keptIndex_.end() && isFor(found->second))
        return keep(found->second);
    // The record is filled while the inputs are read and then moves into the row, so the two stay
    // together.
    ReadLatch::Reads reads;
    auto inputs = std::make_shared<const SessionRowInputs>(
        rowReads_->watching(reads, [&] { return rowInputs(session); }));
    auto item = SessionListPresentation::sessionRow(inputs, session, inset);
    // Braces evaluate from left to right, so the key's address is taken before inputs is moved. It
    // stays valid, as moving a shared pointer leaves the object where it is.
    return drawn
        .emplace_back(DrawnRow{&inputs->session.key(), inset, std::move(inputs), std::move(item),
                               std::move(reads)})
        .item;
}

// Returns the kept answer for the key, and asks again only if the sessions differ from last time
// or something the answer read has changed. The reference points into the map, so it holds only
// until the entry is erased; both callers return a copy.
template <class Key, class Answer, class Ask>
const Answer &SessionListBinding::kept(std::unordered_map<Key, Kept<Answer>> &answers,
                                       const Key &key, const std::vector<SessionSummary> &sessions,
                                       Ask ask) const {
    Kept<Answer> &kept = answers[key];
    // Set on a hit as well, since drawnItems() drops every entry that was not asked for during the
    // drawing.
    kept.isDrawn = true;
    if (kept.sessions != sessions || kept.reads.hasChanged()) {
        kept.answer = liveInputs_->watching(kept.reads, ask);
        kept.sessions = sessions;
    }
    return kept.answer;
}

std::optional<SessionState>
SessionListBinding::foldMark(const std::string &fold,
                             const std::vector<SessionSummary> &sessions) const {
    // The fold's name is only the cache key; the mark itself comes from the sessions.
    return kept(marksKept_, fold, sessions, [&] { return facets_.folds.liveMark(sessions); });
}

// Kept by group id, but asked again when the group's sessions change, since the answer is given
// for the whole group.
bool SessionListBinding::isCollapsed(const ProjectGroup &group) const {
    return kept(foldsKept_, group.id, group.sessions,
                [&] { return facets_.navigation.isCollapsed(group); });
}

// What the list shows over its rows, folded or not.
SessionListState SessionListBinding::headerState() const {
    const SessionBrowserModel &browser = facets_.browser;
    SessionListState state;
    state.now = services_.clock ? services_.clock->now() : Date{};
    state.title = facets_.folds.projectListTitle();
    state.isExpanded = facets_.flags.isSessionListExpanded();
    if (const auto &failure = browser.failure())
        state.failure = std::pair(failure->userMessage(), failure->recoverySuggestion());
    // Without a machines model there are no copying lines. A line whose machine has no badge is
    // still shown, just without one.
    if (const MachinesModel *machines = services_.machines)
        for (const MachineCopying &line : machines->copying()) {
            const auto badge = machines->badges().find(line.machine);
            state.copyingLines.push_back(
                {line.line(), badge == machines->badges().end()
                                  ? std::nullopt
                                  : std::optional<MachineBadge>(badge->second)});
        }
    if (const auto &change = facets_.archiving.reversibleGroupArchive())
        state.undoMessage = SessionArchiving::message(*change);
    // The shortcut is shown only when the menu options carry an undo target.
    state.undoShowsShortcut = menuOptions_.undo != nullptr;
    return state;
}

// The welcome note takes precedence: the earlier note is considered only when the welcome one
// isn't shown.
void SessionListBinding::addNotes(SessionListState &state) const {
    const WelcomePane &welcome = facets_.welcomePane;
    if (welcome.showsWelcomeListNote()) {
        const WelcomePresentation found = welcome.welcomePresentation();
        state.welcomeNote = SessionListState::WelcomeNote{
            WelcomeContent::listNoteText(found, int(found.here->rows().size())),
            facets_.folds.listFoldsSomething()};
    } else {
        state.showsEarlierNote = facets_.folds.showsEarlierNotice();
    }
}

// The rows, drawn afresh or taken from those kept.
SessionListItems SessionListBinding::drawnItems() const {
    // Kept marks and folds read nothing: the drawing still hears of what they came from. Kept
    // rows are kept up to date on their own.
    liveInputs_->replay();
    // Every kept mark and fold is first taken as unused; kept() sets the flag again for those this
    // drawing asks for, and the rest are erased at the end.
    for (auto &[fold, mark] : marksKept_)
        mark.isDrawn = false;
    for (auto &[group, fold] : foldsKept_)
        fold.isDrawn = false;
    SessionListPresentation::ListInputs inputs;
    const EarlierFolds &folds = facets_.folds;
    EarlierFolds::ListLayout layout = folds.listLayout();
    std::unordered_map<ProjectKey, SessionListPresentation::EarlierFold> earlier;
    // The layout is this drawing's own: its groups move into the list rather than copy.
    for (EarlierFolds::TieredGroup &group : layout.current) {
        // This refers into group.shown, which is moved away at the end of the loop body, so every
        // use of it has to come before that move.
        const ProjectKey &id = group.shown.id;
        if (!group.earlier.empty())
            earlier.emplace(id, SessionListPresentation::EarlierFold{
                                    int(group.earlier.size()), folds.isEarlierOpen(id),
                                    foldMark("earlier:" + id.rawValue(), group.earlier)});
        inputs.groups.push_back(std::move(group.shown));
    }
    // The callbacks put into inputs hold locals of this function by reference. They must not be
    // called after it returns.
    inputs.earlier = [&earlier](const ProjectKey &key) {
        const auto fold = earlier.find(key);
        return fold == earlier.end() ? std::nullopt : std::optional(fold->second);
    };
    // The fold counts folders, while its mark is drawn from all their sessions: three dormant
    // folders with ten sessions between them show a count of 3.
    if (!layout.dormant.empty()) {
        std::vector<SessionSummary> dormantSessions;
        for (const ProjectGroup &group : layout.dormant)
            dormantSessions.insert(dormantSessions.end(), group.sessions.begin(),
                                   group.sessions.end());
        inputs.earlierFolders = SessionListPresentation::EarlierFold{
            int(layout.dormant.size()), folds.isEarlierProjectsOpen(),
            foldMark("earlier-folders", dormantSessions)};
        inputs.dormant = std::move(layout.dormant);
    }
    // Filled only after both group lists have moved into inputs, so that every listed group has an
    // answer. The lookup below uses at(), which throws for a group that is in neither list.
    std::unordered_map<ProjectKey, bool> collapsed;
    for (const auto *groups : {&inputs.groups, &inputs.dormant})
        for (const ProjectGroup &group : *groups)
            collapsed.emplace(group.id, isCollapsed(group));
    inputs.isCollapsed = [&collapsed](const ProjectKey &key) { return collapsed.at(key); };
    DrawnRows drawn;
    // Room for the kept rows and one more, so a list that grew by a single row fills without
    // reallocating.
    drawn.reserve(rowInputsKept_.size() + 1);
    // The search starts at the top of the kept rows, with no misses and no index from an earlier
    // drawing.
    keptCursor_ = 0;
    keptMisses_ = 0;
    keptIndex_.clear();
    // Each row made or reused is added to drawn as a side effect, so drawn ends up in the order in
    // which the rows were asked for.
    inputs.row = [this, &drawn](const SessionSummary &session, int inset) {
        return listedRow(session, inset, drawn);
    };
    inputs.machineBadge = [this](const std::optional<MachineID> &machine) {
        return facets_.machines.machineBadge(machine);
    };
    SessionListItems items = SessionListPresentation::items(inputs);
    // Each row's line stands in the list in the order the rows were drawn.
    for (std::size_t place = 0, row = 0; place < items.size() && row < drawn.size(); ++place)
        if (items[place] == drawn[row].item)
            drawn[row++].place = place;
    // Rows still in the old vector were not drawn this time and go with it, along with their
    // records. The index names places in that old vector, so it is cleared too.
    rowInputsKept_ = std::move(drawn);
    keptIndex_.clear();
    std::erase_if(marksKept_, [](const auto &entry) { return !entry.second.isDrawn; });
    std::erase_if(foldsKept_, [](const auto &entry) { return !entry.second.isDrawn; });
    return items;
}

SessionListState SessionListBinding::state() const {
    SessionListState state = headerState();
    const SessionBrowserModel &browser = facets_.browser;
    // A folded list returns its header alone, without filter bar, notes, rows or selection.
    if (!state.isExpanded) {
        // At start the list stays folded until the window's tabs are restored, which waits on
        // the store: the list's layout is worked out meanwhile, so that the list drawn once
        // they are costs the main thread less.
        if (facets_.saving.isRestoring() && !browser.groups().empty())
            facets_.folds.listLayout();
        return state;
    }
    state.filterBar = filterBarState();
    addNotes(state);
    const auto &all = browser.groups();
    // With no groups there is either the placeholder for an unsettled remote machine or the
    // general one. A missing index status counts as not settled.
    if (all.empty()) {
        state.placeholder =
            unsettledPlaceholder(browser.filter(), services_.machines, facets_.machines);
        if (!state.placeholder)
            state.placeholder = SessionListPresentation::placeholder(
                {browser.filter(), services_.indexStatus && services_.indexStatus->hasSettled()});
        return state;
    }
    state.items = drawnItems();
    // The selection is handed over as raw key values, whether or not each key has a row among the
    // items.
    for (const SessionKey &key : facets_.tabs.listSelection())
        state.selection.insert(key.rawValue());
    return state;
}

// Brings single rows up to date without a whole drawing. Only the lines that really differ are
// replaced, and the view is called once at the end, or not at all when nothing differs.
void SessionListBinding::refreshRows() {
    // Cleared before the rows are read, so a change that arrives during the pass queues another
    // one instead of being lost.
    refreshesRows_ = false;
    bool changed = false;
    for (DrawnRow &row : rowInputsKept_) {
        // A row not shown as it was drawn is read when the column is drawn again.
        if (!row.key || !row.reads.hasChanged() || row.place >= shownItems_.size() ||
            shownItems_[row.place] != row.item)
            continue;
        // The row keeps its session and only what is shown about it is read again. This renews the
        // record even if the inputs turn out equal and the row is skipped below.
        auto inputs = std::make_shared<const SessionRowInputs>(
            rowReads_->watching(row.reads, [&] { return rowInputs(row.inputs->session); }));
        if (*inputs == *row.inputs)
            continue;
        row.inputs = std::move(inputs);
        row.item = SessionListPresentation::sessionRow(row.inputs, row.inputs->session, row.inset);
        // The row and the shown list must hold the same item, or the check above would skip this
        // row in every later pass.
        shownItems_[row.place] = row.item;
        changed = true;
    }
    if (changed)
        view_.presentLines(shownItems_);
}

// Draws the column from the current state. What refreshRows() and the fold toggle need later is
// copied out first, since the state is then moved into the view.
void SessionListBinding::render() {
    SessionListState shown = state();
    shownItems_ = shown.items;
    shownExpanded_ = shown.isExpanded;
    view_.present(std::move(shown));
    // A new target scrolls once, after the rows it may have unfolded are drawn.
    const auto &target = facets_.tabs.revealTarget();
    if (target != shownRevealTarget_) {
        // An empty target is remembered too, so asking for the same row again after the target was
        // cleared scrolls once more.
        shownRevealTarget_ = target;
        if (target)
            view_.revealRow(target->rawValue());
    }
}

// Connects what the user does in the view to the models. Signals carry keys, not sessions or
// groups, so the handlers look these up when they run and do nothing if they have gone.
void SessionListBinding::wire() {
    // Toggles against what was last drawn, which is what the user saw when clicking, rather than
    // against the flag's present value.
    connect(&view_, &SessionListView::foldToggled, this,
            [this] { facets_.flags.setSessionListExpanded(!shownExpanded_); });
    connect(&view_, &SessionListView::groupToggled, this,
            [this](const ProjectKey &key, bool expand) {
                // Folding is set on the group, not its key, so the group is found first. The
                // window state is saved right after, and only if a group was found.
                for (const ProjectGroup &group : facets_.browser.groups())
                    if (group.id == key) {
                        facets_.navigation.setExpanded(expand, group);
                        facets_.saving.saveWindowState();
                        return;
                    }
            });
    connect(&view_, &SessionListView::earlierToggled, this,
            [this](const ProjectKey &group, bool open, bool everyFold) {
                // With everyFold set the group is ignored and all earlier folds follow the one
                // that was clicked.
                if (everyFold)
                    facets_.folds.setEveryEarlierOpen(open);
                else
                    facets_.folds.setEarlierOpen(open, group);
            });
    connect(&view_, &SessionListView::earlierFoldersToggled, this,
            [this](bool open) { facets_.folds.setEarlierProjectsOpen(open); });
    connect(&view_, &SessionListView::selectionEdited, this,
            [this](const std::vector<SessionKey> &keys) {
                WindowTabs &tabs = facets_.tabs;
                // The new selection must be in place before selectionChanged() is called, as that
                // call is not given the keys.
                tabs.setListSelection(WindowTabs::KeySet(keys.begin(), keys.end()));
                facets_.opening.selectionChanged();
            });
    connect(&view_, &SessionListView::sessionClicked, this, [this](const SessionKey &key) {
        if (auto session = facets_.tabs.session(key)) {
            facets_.folds.noteOpen(*session, EarlierFolds::OpenPlace::list);
            facets_.opening.revealByClick(*session);
        }
    });
    connect(&view_, &SessionListView::sessionDoubleClicked, this, [this](const SessionKey &key) {
        if (auto session = facets_.tabs.session(key))
            facets_.opening.openAndResume(*session);
    });
    // The keys the view passes are not used; the answer of enterSelection() goes back to the view
    // as it is.
    view_.onOpenSelection = [this](std::vector<SessionKey>) {
        return facets_.opening.enterSelection();
    };
    // Returns whether a step was made: false when the list is folded, when the switcher is visible
    // or when there is nowhere to go.
    view_.onStepAcrossGroups = [this](int direction) {
        if (!facets_.flags.isSessionListExpanded() || facets_.tabs.switcherVisible())
            return false;
        return facets_.navigation.stepAcrossGroups(direction).has_value();
    };
    connect(&view_, &SessionListView::sessionMenuAsked, this,
            [this](const SessionKey &key, const QPoint &at) { showContextMenu(key, at); });
    connect(&view_, &SessionListView::groupMenuAsked, this,
            [this](const ProjectKey &key, const QPoint &at) { showGroupMenu(key, at); });
    // Uses the same undo target that decides in headerState() whether the shortcut is shown.
    connect(&view_, &SessionListView::undoArchiveAsked, this,
            [this] { facets_.archiving.undoGroupArchive(menuOptions_.undo); });
    // The welcome state is optional; without it, dismissing either note does nothing.
    connect(&view_, &SessionListView::earlierNoteDismissed, this, [this] {
        if (WelcomeState *welcome = services_.welcome)
            welcome->dismissEarlierNotice();
    });
    connect(&view_, &SessionListView::welcomeNoteDismissed, this, [this] {
        if (WelcomeState *welcome = services_.welcome)
            welcome->dismissListNote();
    });
    view_.filterBar()->onFilterChange = [this](SessionFilter filter) {
        // Choosing what is already chosen is no change of the user's.
        if (filter != facets_.browser.filter())
            window_.setFilter(std::move(filter));
    };
}

} // namespace corvane::ui
