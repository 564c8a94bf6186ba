/*
 * Shows the session switcher as a floating card: a search field with an optional folder chip, one
 * list of folders, artifacts and sessions, and a footer of key hints. Typing, keys and clicks go
 * to the switcher model and the window's facets; the render functions read the result back from
 * there into the widgets that `build` made, so `build` has to run first. One selection index
 * counts through folders, artifacts and sessions in that order, and `lines`, `renderSelection` and
 * `clicked` must agree on it. The keyboard stays in the field throughout, and `takeKeyboard` wins
 * it back if something else grabs it after the panel appears.
 */
#include "CorvaneUI/Views/Switcher/SessionSwitcherView.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Switcher/SessionSwitcherModel.h"
#include "CorvaneUI/Switcher/SwitcherPresentation.h"
#include "CorvaneUI/Views/Common/MachineIcon.h"
#include "CorvaneUI/Views/Common/ScrollGlide.h"
#include "CorvaneUI/Views/Sidebar/SessionListBinding.h"
#include "CorvaneUI/Views/Switcher/SwitcherRows.h"
#include "CorvaneUI/WindowModel/ProjectSections.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowArtifacts.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"
#include "CorvaneUI/WindowModel/WindowSwitcher.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "model/Log.h"
#include "model/WallClock.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

constexpr int cardWidth = 580;
// The most the list may take; `renderRows` makes it shorter when its rows need less.
constexpr int listHeight = 340;
constexpr int switcherTop = 80;
constexpr int switcherSide = 16;
// Under Open File when both show.
constexpr int switcherLayer = 0;
// Three rounds of 20 ms each, so the last look comes about 60 ms after the panel asked for the
// keyboard.
constexpr int keyboardChecks = 3;
constexpr int keyboardCheckMilliseconds = 20;

// Never goes under 7 points: 8 less 1.5 gives 7, not 6.5. A font sized in pixels reports -1 as its
// point size and so ends at 7 as well.
QFont smaller(QFont font, double by) {
    font.setPointSizeF(std::max(7.0, font.pointSizeF() - by));
    return font;
}

// Names the widget that holds the keyboard, for the log.
std::string describe(QWidget *widget) {
    // Qt reports no focus widget when the keyboard is in no widget of this application. A text
    // field is named by its placeholder, which keeps what the user typed out of the log.
    if (!widget)
        return "nothing";
    if (auto *field = qobject_cast<QLineEdit *>(widget))
        return "the text field \"" + toStdString(field->placeholderText()) + "\"";
    return widget->metaObject()->className();
}

// Within a folder the project name is left out, since the chip already names the folder.
// `isListRow` stays false, so the row presentation keeps its own padding and its own selection
// fill.
SessionRowInputs sessionInputs(const SessionSwitcherView::Facets &window,
                               const SessionListBinding::Runs &runs, const SearchHit &hit,
                               bool scoped, bool selected) {
    const SessionSummary &s = hit.summary;
    SessionRowInputs inputs{s};
    SessionListBinding::fillRunState(inputs, runs);
    inputs.isSelected = selected;
    inputs.showsProject = !scoped;
    inputs.showsDate = true;
    inputs.showsStateCaption = true;
    inputs.snippet = hit.snippet;
    inputs.machine = window.machines.machineBadge(s.machine());
    inputs.help = window.machines.rowHelp(s);
    inputs.projectNames = window.projects.projectNames(s);
    return inputs;
}

} // namespace

SessionSwitcherView *SessionSwitcherView::attach(QWidget &host, const Facets &facets,
                                                 const Services &services) {
    return new SessionSwitcherView(host, facets, services);
}

SessionSwitcherView::SessionSwitcherView(QWidget &host, const Facets &facets,
                                         const Services &services)
    : FloatingCard(host, QStringLiteral("sessionSwitcher"), cardWidth, switcherTop, switcherSide,
                   switcherLayer),
      facets_(facets), services_(services) {
    // Called here, once `facets_` and `services_` are set. From a base class's constructor a
    // virtual call would not reach this class's overrides, and these members would not exist yet.
    start();
}

// The order in which parts are added to the column is their order on the card from top to bottom.
// The notice, the footer and the empty text are made once here and later only shown, hidden or
// filled.
void SessionSwitcherView::build() {
    card_ = card();
    QVBoxLayout *column = cardColumn();

    QHBoxLayout *fieldRow = searchRow(card_, "magnifyingglass", &searchIcon_);

    chip_ = new QFrame(card_);
    chip_->setObjectName(QStringLiteral("switcherChip"));
    chip_->setStyleSheet(
        QStringLiteral("#switcherChip { background: palette(midlight); border-radius: 10px; }"));
    auto *chipRow = new QHBoxLayout(chip_);
    chipRow->setContentsMargins(7, 3, 7, 3);
    chipRow->setSpacing(4);
    auto *chipIcon = new QLabel(chip_);
    chipIcon->setPixmap(Icons::named("folder").pixmap(12, 12));
    chipRow->addWidget(chipIcon);
    chipPath_ = new QLabel(chip_);
    chipPath_->setMaximumWidth(240);
    chipRow->addWidget(chipPath_);
    chipMachine_ = new QLabel(chip_);
    chipRow->addWidget(chipMachine_);
    chipClose_ = new QToolButton(chip_);
    chipClose_->setAutoRaise(true);
    chipClose_->setIcon(Icons::named("xmark.circle.fill"));
    chipClose_->setToolTip(toQString(SwitcherPresentation::chipCloseHelp()));
    chipClose_->setAccessibleName(toQString(SwitcherPresentation::chipCloseLabel()));
    // A click on the button may leave the keyboard outside the field, so it is put back there and
    // checked again shortly after.
    connect(chipClose_, &QToolButton::clicked, this, [this] {
        facets_.switcher.switcher().leaveFolder();
        field_->setFocus(Qt::OtherFocusReason);
        takeKeyboard();
    });
    chipRow->addWidget(chipClose_);
    fieldRow->addWidget(chip_);

    field_ = searchField(card_);
    // `textEdited` comes only from the user's typing, not from `setText`. When `renderChrome`
    // writes the query into the field, it therefore does not come back here as a new query.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString &text) {
        facets_.switcher.switcher().setQuery(toStdString(text));
    });
    // Handles Return without Alt; `fieldKey` takes Alt+Return before the field sees it and passes
    // false instead.
    connect(field_, &QLineEdit::returnPressed, this,
            [this] { facets_.switcher.openSwitcherSelection(true); });
    fieldRow->addWidget(field_, 1);
    busy_ = new QLabel(QStringLiteral("…"), card_);
    fieldRow->addWidget(busy_);
    column->addLayout(fieldRow);
    column->addWidget(FloatingCard::divider(card_));

    model_ = new SwitcherListModel(this);
    list_ = new QListView(card_);
    list_->setModel(model_);
    // A view does not take ownership of its delegate, so the list is also made its parent and
    // deletes it.
    list_->setItemDelegate(new SwitcherRowDelegate(list_));
    list_->setFrameShape(QFrame::NoFrame);
    // The view's own selection is off because the selected row comes from `model_->setSelection`.
    // Without focus, a click on a row leaves the keyboard in the field.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setMouseTracking(true);
    // Scrolling by pixel lets a glide stop between rows; by item it would jump a whole row at a
    // time.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSpacing(0);
    // The 6 pixels above and below the rows are the 12 that `renderRows` starts its height with;
    // change both together.
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; padding: 6px; }"));
    connect(list_, &QListView::clicked, this, [this](const QModelIndex &index) { clicked(index); });
    column->addWidget(list_);

    empty_ = quietLabel(card_, 16, 16);
    // The callout size, a point under the body's.
    empty_->setFont(smaller(font(), 1));
    column->addWidget(empty_);

    QVBoxLayout *noticeColumn = nullptr;
    noticeLine_ = dividedPart(card_, &noticeColumn);
    notice_ = quietLabel(noticeLine_, 12, 8);
    notice_->setWordWrap(true);
    noticeColumn->addWidget(notice_);
    column->addWidget(noticeLine_);

    QVBoxLayout *footerColumn = nullptr;
    footerLine_ = dividedPart(card_, &footerColumn);
    footer_ = new QWidget(footerLine_);
    footerLayout_ = new QHBoxLayout(footer_);
    footerLayout_->setContentsMargins(12, 6, 12, 6);
    footerLayout_->setSpacing(14);
    footerColumn->addWidget(footer_);
    column->addWidget(footerLine_);
}

// --- Placement ---

bool SessionSwitcherView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == field_) {
        // Remembers whether an input method has unfinished text in the field, as Tab and Backspace
        // then belong to it. The event itself goes on to the field.
        if (event->type() == QEvent::InputMethod)
            composing_ = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
        if (event->type() == QEvent::KeyPress && fieldKey(*static_cast<QKeyEvent *>(event)))
            return true;
        // The field keeps Tab for completion instead of moving the focus on.
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepting the override keeps a shortcut on Escape or Tab from firing, so the key
            // arrives as an ordinary key press and `fieldKey` can act on it.
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Tab) {
                event->accept();
                return true;
            }
        }
    }
    return FloatingCard::eventFilter(watched, event);
}

void SessionSwitcherView::scrimClicked() {
    facets_.tabs.hideSwitcher();
}

// --- Rendering ---

void SessionSwitcherView::renderVisibility() {
    // Acts on changes only, by comparing with what the last call saw. Becoming visible presents
    // the card and takes the keyboard; a new token while it already shows only takes the keyboard
    // again. A token that changes while the panel is hidden is just remembered, so the next
    // showing does not focus twice.
    const bool visible = facets_.tabs.switcherVisible();
    const int token = facets_.switcher.focusSwitcherToken();
    if (visible && !wasVisible_) {
        present();
        field_->setFocus(Qt::OtherFocusReason);
        takeKeyboard();
    } else if (!visible && wasVisible_) {
        dismiss();
    } else if (visible && seenToken_ >= 0 && token != seenToken_) {
        field_->setFocus(Qt::OtherFocusReason);
        takeKeyboard();
    }
    wasVisible_ = visible;
    seenToken_ = token;
}

// Builds the list from top to bottom and numbers the rows that can be chosen; section titles get
// -1. With 2 folders, 1 artifact and 3 sessions, the folders are 0 and 1, the artifact 2 and the
// sessions 3 to 5. `clicked` undoes this count, so a new group or another order must change both.
std::vector<SwitcherLine> SessionSwitcherView::lines(Date now) const {
    const SessionSwitcherModel &switcher = facets_.switcher.switcher();
    const auto &folders = switcher.folders();
    const auto &artifacts = switcher.artifacts();
    const auto &results = switcher.results();
    const bool scoped = switcher.folder().has_value();
    std::vector<SwitcherLine> lines;
    int index = 0;
    if (!folders.empty()) {
        lines.push_back({SwitcherLine::Kind::section, -1, SwitcherPresentation::folderSection()});
        for (const core::FolderChoice &choice : folders) {
            // Only a choice of the sessions kind that carries a hit has a project to take the
            // computer and the help from; the hit must not be read otherwise.
            const bool known = choice.kind() == core::FolderChoice::Kind::sessions && choice.hit();
            const auto badge = facets_.machines.machineBadge(known ? choice.hit()->project.machine
                                                                   : std::optional<MachineID>());
            std::optional<std::string> help;
            if (known)
                help = facets_.machines.folderHelp(choice.hit()->project);
            SwitcherLine line{SwitcherLine::Kind::folder, index++};
            line.row = SwitcherPresentation::folderRow(choice, facets_.machines.shownPath(choice),
                                                       badge, help, now);
            lines.push_back(std::move(line));
        }
    }
    if (!artifacts.empty()) {
        lines.push_back({SwitcherLine::Kind::section, -1, SwitcherPresentation::artifactSection()});
        for (const ArtifactHit &hit : artifacts) {
            SwitcherLine line{SwitcherLine::Kind::artifact, index++};
            line.row = SwitcherPresentation::artifactRow(
                hit, !scoped, facets_.machines.machineBadge(hit.session.machine()), now);
            lines.push_back(std::move(line));
        }
    }
    if (SwitcherPresentation::showsSessionSection(!folders.empty(), !artifacts.empty(),
                                                  !results.empty()))
        lines.push_back({SwitcherLine::Kind::section, -1, SwitcherPresentation::sessionSection()});
    for (const SearchHit &hit : results) {
        SwitcherLine line{SwitcherLine::Kind::session, index++};
        // `selected` is false for every row, since the model holds the selection; moving it then
        // needs no rebuilt lines.
        auto inputs = std::make_shared<const SessionRowInputs>(
            sessionInputs(facets_, services_.runs, hit, scoped, false));
        // A row of its own, not the sidebar's list row: it draws its selection itself.
        line.session = SessionListPresentation::sessionLine(std::move(inputs), hit.summary, 0);
        lines.push_back(std::move(line));
    }
    return lines;
}

void SessionSwitcherView::renderRows() {
    // One moment for the whole list, as the panel builds it anew on every change.
    const Date now = services_.clock ? services_.clock->now() : Date{};
    std::vector<SwitcherLine> made = lines(now);
    // Read before `made` is moved into the model, after which its content can no longer be relied
    // on.
    const bool hasRows = !made.empty();
    model_->setLines(std::move(made), now);
    // Set after the lines, because the index refers to the new ones.
    model_->setSelection(facets_.switcher.switcher().selection());
    list_->setVisible(hasRows);
    if (hasRows) {
        // Adds up row heights until the limit is reached, so a long list is not measured to its
        // end. Five rows of 40 give 212; with ten, the sum passes 340 at the ninth row (372) and
        // the list gets 340 and scrolls.
        int height = 12;
        for (int row = 0; row < model_->rowCount() && height < listHeight; ++row)
            height += list_->sizeHintForRow(row);
        list_->setFixedHeight(std::min(listHeight, height));
    }
    card_->adjustSize();
}

void SessionSwitcherView::renderChrome() {
    const SessionSwitcherModel &switcher = facets_.switcher.switcher();
    const auto &folder = switcher.folder();
    const bool scoped = folder.has_value();
    const std::string &query = switcher.query();
    field_->setPlaceholderText(toQString(SwitcherPresentation::placeholder(scoped)));
    // `setText` moves the cursor to the end and clears the undo history, so it runs only when the
    // texts differ. Otherwise an edit in the middle of the query would throw the cursor to the
    // end.
    if (toStdString(field_->text()) != query)
        field_->setText(toQString(query));
    busy_->setVisible(switcher.isSearching());

    chip_->setVisible(scoped);
    if (folder) {
        const std::string path = facets_.machines.shownPath(*folder);
        const auto badge = facets_.machines.machineBadge(folder->machine);
        // Cuts on the left, which keeps the end of the path with the folder's own name. 240 is
        // also the label's maximum width, and the tooltip holds the whole path.
        chipPath_->setText(
            chipPath_->fontMetrics().elidedText(toQString(path), Qt::ElideLeft, 240));
        chipMachine_->setVisible(badge.has_value());
        if (badge)
            chipMachine_->setPixmap(MachineIcon::pixmap(*badge, 11, palette()));
        chip_->setToolTip(toQString(badge ? badge->name + ": " + path : path));
    }

    const bool hasRows =
        !switcher.folders().empty() || !switcher.artifacts().empty() || !switcher.results().empty();
    empty_->setVisible(!hasRows);
    if (!hasRows)
        empty_->setText(toQString(SwitcherPresentation::emptyText(
            {switcher.isLoadingList(), switcher.isResolvingPath(),
             switcher.failure() ? std::optional(switcher.failure()->userMessage()) : std::nullopt,
             !query.empty(), scoped})));

    noticeLine_->setVisible(switcher.notice().has_value());
    if (switcher.notice())
        notice_->setText(toQString("⚠ " + *switcher.notice()));

    using Selected = SwitcherPresentation::FooterInputs::Selected;
    SwitcherPresentation::FooterInputs inputs;
    const auto choice = switcher.selectedChoice();
    const auto page = switcher.selectedArtifact();
    const auto session = switcher.selectedSession();
    // The footer describes one selected thing: a folder choice first, then an artifact, then a
    // session. With none of them, `selected` keeps its default.
    if (choice)
        inputs.selected =
            choice->kind() == core::FolderChoice::Kind::sessions     ? Selected::folderWithSessions
            : choice->kind() == core::FolderChoice::Kind::noSessions ? Selected::folderWithout
                                                                     : Selected::folderToMake;
    else if (page)
        inputs.selected = Selected::page;
    else if (session) {
        inputs.selected = Selected::session;
        const RunLookup *lookup = services_.runs.lookup;
        // Without a run lookup the session counts as not running.
        inputs.sessionRuns = lookup && lookup->runningKey(*session);
    }
    inputs.hasCompletion = switcher.completion().has_value();
    // Starting a session needs a folder in view that is not missing, a window that may start
    // sessions, and a reachable place: a folder without a machine, or one whose machine the
    // machines model shows. Otherwise `canStartHere` keeps its default.
    if (const auto inView = switcher.folderInView();
        inView && !inView->isMissing && services_.startsSessions) {
        const MachinesModel *machines = services_.machines;
        inputs.canStartHere = !inView->machine || (machines && machines->shows(inView->machine));
    }
    inputs.scoped = scoped;
    inputs.hasQuery = !query.empty();
    const bool showsFooter = SwitcherPresentation::showsFooter(choice || page || session, scoped);
    footerLine_->setVisible(showsFooter);
    // `takeAt` hands over only the layout item, and deleting that does not delete its label, so
    // the label is released separately, once control is back in the event loop. The loop ends when
    // `takeAt` returns null; a stretch has no widget.
    while (QLayoutItem *item = footerLayout_->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QFont caption = smaller(font(), 1.5);
    const auto hints = SwitcherPresentation::footer(inputs);
    for (std::size_t i = 0; i < hints.size(); ++i) {
        // The stretch before the last hint pushes it to the right edge while the others stay at
        // the left. A single hint therefore stands at the right.
        if (i + 1 == hints.size())
            footerLayout_->addStretch(1);
        auto *hint = new QLabel(footer_);
        hint->setFont(caption);
        hint->setForegroundRole(QPalette::PlaceholderText);
        // The label shows rich text, so key and label are escaped; a "<" in either would otherwise
        // be read as markup.
        hint->setText(QStringLiteral("<b>%1</b>&nbsp;%2")
                          .arg(toQString(hints[i].key).toHtmlEscaped(),
                               toQString(hints[i].label).toHtmlEscaped()));
        // Keeps the plain words beside the marked-up ones, for `footerTexts` to read.
        hint->setProperty("hint", toQString(hints[i].key + " " + hints[i].label));
        footerLayout_->addWidget(hint);
    }
    card_->adjustSize();
}

void SessionSwitcherView::renderSelection() {
    const int selection = facets_.switcher.switcher().selection();
    model_->setSelection(selection);
    // A new choice while the panel shows glides to the middle; the panel comes with its list
    // where its choice is.
    const bool shows = facets_.tabs.switcherVisible();
    // Glides only from one choice to another while the panel shows. Going from 2 to 3 glides; a
    // second call with 3 centres at once. Hiding clears `centred_`, so the next showing starts in
    // place instead of gliding from an old choice.
    const bool glides = shows && centred_ && *centred_ != selection;
    centred_ = shows ? std::optional(selection) : std::nullopt;
    // Row and selection differ by the section titles above: with a folder section first, selection
    // 0 is row 1. A negative row means that no line has this selection, and the list stays where
    // it is.
    const int row = model_->rowOfSelection(selection);
    if (row < 0)
        return;
    const QModelIndex index = model_->index(row);
    auto centre = [this, index] { list_->scrollTo(index, QAbstractItemView::PositionAtCenter); };
    if (glides)
        ScrollGlide::reveal(*list_->verticalScrollBar(), centre);
    else
        centre();
}

// Reads the hints in layout order from their "hint" property and skips the stretch, which has no
// widget. Labels already taken out but not yet deleted are not in the layout and so do not appear.
std::vector<std::string> SessionSwitcherView::footerTexts() const {
    std::vector<std::string> texts;
    for (int i = 0; i < footerLayout_->count(); ++i)
        if (QWidget *widget = footerLayout_->itemAt(i)->widget())
            texts.push_back(toStdString(widget->property("hint").toString()));
    return texts;
}

// --- Keys and clicks ---

bool SessionSwitcherView::fieldKey(QKeyEvent &event) {
    // True means the key is used up and the field does not get it; false lets the field handle it
    // as usual.
    if (!facets_.tabs.switcherVisible())
        return false;
    SessionSwitcherModel &switcher = facets_.switcher.switcher();
    // Drops other modifier bits, such as the keypad's, so that Alt with the keypad's Enter still
    // equals plain Alt below.
    const Qt::KeyboardModifiers mods =
        event.modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (event.key()) {
    case Qt::Key_Down:
        switcher.selectNext();
        return true;
    case Qt::Key_Up:
        switcher.selectPrevious();
        return true;
    case Qt::Key_Escape:
        facets_.tabs.hideSwitcher();
        return true;
    case Qt::Key_Tab:
        if (mods != Qt::NoModifier || composing_)
            return false;
        switcher.complete();
        return true;
    case Qt::Key_Backspace:
        // Backspace leaves the folder only when the query is already empty. Repeats from a held
        // key are excluded, so holding it to clear the query stops at the empty field and the
        // folder stays until a new press.
        if (mods != Qt::NoModifier || event.isAutoRepeat() || composing_ || !switcher.folder() ||
            !switcher.query().empty())
            return false;
        switcher.leaveFolder();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return without Alt goes on to the field, whose `returnPressed` opens the selection with
        // true.
        if (mods != Qt::AltModifier)
            return false;
        facets_.switcher.openSwitcherSelection(false);
        return true;
    default:
        return false;
    }
}

void SessionSwitcherView::clicked(const QModelIndex &index) {
    const auto line = index.data(SwitcherListModel::lineRole).value<const SwitcherLine *>();
    // Section titles carry -1 and do nothing when clicked.
    if (!line || line->selectionIndex < 0)
        return;
    // Alt has the same meaning for a click as for Return: without it, true is passed on.
    const bool plain = !(QApplication::keyboardModifiers() & Qt::AltModifier);
    const SessionSwitcherModel &switcher = facets_.switcher.switcher();
    const auto folders = static_cast<int>(switcher.folders().size());
    const auto artifacts = static_cast<int>(switcher.artifacts().size());
    const int at = line->selectionIndex;
    // Takes the groups off in the order `lines` counted them. With 2 folders and 1 artifact, index
    // 4 is neither a folder (below 2) nor the artifact (below 3), so it is result 4 - 2 - 1 = 1.
    if (at < folders) {
        // Copied, as are the artifact and the session below: choosing may change the switcher's
        // lists, and a reference into them would then point at nothing.
        const core::FolderChoice choice = switcher.folders()[static_cast<std::size_t>(at)];
        facets_.switcher.chooseFolder(choice, plain);
    } else if (at < folders + artifacts) {
        const ArtifactHit hit = switcher.artifacts()[static_cast<std::size_t>(at - folders)];
        facets_.artifacts.chooseArtifact(hit, plain);
    } else if (at - folders - artifacts < static_cast<int>(switcher.results().size())) {
        const SessionSummary session =
            switcher.results()[static_cast<std::size_t>(at - folders - artifacts)].summary;
        facets_.opening.choose(session, plain);
    }
}

// Focus can be taken back from the field right after the panel appears (a terminal that was
// just given the keyboard, a window activation): look three times, a moment apart.
void SessionSwitcherView::takeKeyboard() {
    checkKeyboard(0);
}

void SessionSwitcherView::checkKeyboard(int round) {
    QPointer<SessionSwitcherView> self(this);
    // Waits a moment so that whatever else is moving the focus can finish first. With this view as
    // its context, the timer does not fire once the view is gone.
    QTimer::singleShot(keyboardCheckMilliseconds, this, [self, round] {
        // The panel may have been closed during the wait; taking the keyboard then would pull it
        // away from where the user now types.
        if (!self || !self->facets_.tabs.switcherVisible() || !self->isVisible())
            return;
        if (self->field_->hasFocus())
            return;
        Log::ui().notice("{}: the keyboard is in {}, not the panel's field; taking it back",
                         Log::pub(Shortcuts::displayText("sessionSwitcher")),
                         Log::pub(describe(QApplication::focusWidget())));
        self->field_->setFocus(Qt::OtherFocusReason);
        // Another look is planned only after the keyboard had to be taken back, and `round` runs
        // from 0 to 2, so two widgets that both want the focus cannot fight over it for ever.
        if (round + 1 < keyboardChecks)
            self->checkKeyboard(round + 1);
    });
}

} // namespace corvane::ui
