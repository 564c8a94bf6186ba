/*
 * Builds the settings tab once, then keeps it current through a single update function bound to
 * it. User actions go the other way: handlers write to the settings or the console through guarded
 * pointers, and the widgets take their state from those objects when the update runs. The console
 * is optional; without one, the status row and the rows under it are not created and the log stays
 * empty. The static helpers turn console state into display values, and the update combines them
 * with the log view and the question view.
 */
#include "CorvaneUI/Views/Settings/PhoneSettingsView.h"

#include "CorvaneCore/Console/ConsoleReplies.h"
#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Phone/PhoneConsole.h"
#include "CorvaneUI/Presentation/LocaleFormat.h"
#include "CorvaneUI/Views/Settings/PhoneConsoleQuestionView.h"
#include "CorvaneUI/Views/Settings/PhoneLogView.h"
#include "CorvaneUI/Views/Settings/SettingsForm.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace corvane::ui {

namespace {

constexpr const char *toggleTitle = "Reach Corvane from the Claude app";
constexpr const char *toggleNote =
    "Corvane keeps a session in your Claude app\u2019s Code list. Write \u201clist\u201d to it to "
    "see your sessions, a number to resume one, or \u201cnew\u201d to start one.";
constexpr const char *parentNote =
    "Folders you make from the Claude app go here. If this folder doesn\u2019t exist yet, Corvane "
    "creates it the first time you make one.";
constexpr const char *startedAnewNote =
    "Its last conversation couldn\u2019t be brought back, so it started a new one, with a new "
    "entry in your Code list. The old entry can be archived in the Claude app.";

// The rows under the status line, each shown while the console property behind it holds.
struct ConsoleRows {
    QPushButton *tryAgain = nullptr;
    QWidget *questionHolder = nullptr;
    QWidget *question = nullptr;
    // The menu that the current question view was built from, compared on each update to decide
    // whether to rebuild.
    std::optional<core::StartupMenu> shownMenu;
    QWidget *screenBlock = nullptr;
    QPlainTextEdit *screen = nullptr;
    QWidget *startedAnew = nullptr;
};

// Creates the rows once, without deciding which are visible; showConsoleRows does that on each
// update. The result is shared because the update function, which outlives this call, keeps a copy
// of the pointer.
std::shared_ptr<ConsoleRows> addConsoleRows(QVBoxLayout *column, QHBoxLayout *statusRow,
                                            PhoneConsole &phone, QWidget *tab) {
    auto rows = std::make_shared<ConsoleRows>();
    QPointer<PhoneConsole> console(&phone);
    rows->tryAgain = new QPushButton(QStringLiteral("Try Again"), tab);
    rows->tryAgain->setObjectName(QStringLiteral("phoneTryAgain"));
    QObject::connect(rows->tryAgain, &QPushButton::clicked, tab, [console] {
        if (console)
            console->tryAgain();
    });
    statusRow->addWidget(rows->tryAgain, 0, Qt::AlignTop);

    // A fixed place in the column for the question, so that a replaced question view returns to
    // the same position between the status line and the terminal text.
    rows->questionHolder = new QWidget(tab);
    auto *holder = new QVBoxLayout(rows->questionHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    column->addWidget(rows->questionHolder);

    rows->screenBlock = new QWidget(tab);
    rows->screenBlock->setObjectName(QStringLiteral("phoneStartupScreen"));
    auto *block = new QVBoxLayout(rows->screenBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(6);
    block->addWidget(SettingsForm::text(rows->screenBlock, "Its terminal shows:"));
    rows->screen = new QPlainTextEdit(rows->screenBlock);
    rows->screen->setReadOnly(true);
    rows->screen->setFixedHeight(140);
    rows->screen->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // One point under the widget's own size but at least 7: 13 becomes 12, and 7.5 becomes 7. A
    // font sized in pixels reports -1 as its point size and also ends at 7.
    mono.setPointSizeF(std::max(7.0, rows->screen->font().pointSizeF() - 1));
    rows->screen->setFont(mono);
    block->addWidget(rows->screen);
    column->addWidget(rows->screenBlock);

    rows->startedAnew = new QWidget(tab);
    rows->startedAnew->setObjectName(QStringLiteral("phoneStartedAnew"));
    auto *anew = new QHBoxLayout(rows->startedAnew);
    anew->setContentsMargins(0, 0, 0, 0);
    anew->setSpacing(8);
    auto *anewText = SettingsForm::text(rows->startedAnew, startedAnewNote);
    anewText->setWordWrap(true);
    anew->addWidget(anewText, 1);
    auto *gotIt = new QPushButton(QStringLiteral("Got it"), rows->startedAnew);
    QObject::connect(gotIt, &QPushButton::clicked, tab, [console] {
        if (console)
            console->dismissStartedAnew();
    });
    anew->addWidget(gotIt, 0, Qt::AlignTop);
    column->addWidget(rows->startedAnew);
    return rows;
}

// Brings the rows in line with the console and can be run any number of times: the question and
// the terminal text are touched only when they differ from what is shown.
void showConsoleRows(ConsoleRows &rows, PhoneConsole &phone) {
    rows.tryAgain->setVisible(PhoneSettingsView::look(phone.status()).offersTryAgain);
    const auto &menu = phone.ownQuestion();
    // Rebuilding for an unchanged menu would throw away ticks the person has set but not
    // confirmed. Both sides are optional, so a menu appearing or vanishing counts as a difference
    // too.
    if (menu != rows.shownMenu) {
        // A different menu is a new view: ticks not yet confirmed go with the old one.
        delete rows.question;
        // Cleared because the menu may now be absent, in which case no new view is assigned and
        // the next change would delete the old pointer again.
        rows.question = nullptr;
        rows.shownMenu = menu;
        if (menu) {
            rows.question = PhoneConsoleQuestionView::make(phone, *menu, rows.questionHolder);
            rows.questionHolder->layout()->addWidget(rows.question);
        }
    }
    rows.questionHolder->setVisible(menu.has_value());
    const auto &screen = phone.startupScreen();
    rows.screenBlock->setVisible(screen.has_value());
    // setPlainText resets the scroll position and selection, so equal text is left alone while
    // someone is reading or copying it.
    if (screen && rows.screen->toPlainText() != toQString(*screen))
        rows.screen->setPlainText(toQString(*screen));
    rows.startedAnew->setVisible(phone.startedAnew());
}

// Secondary leaves the switch for the final return, which is the one colour taken from the
// palette; the other two ignore it.
QColor inkColour(PhoneSettingsView::StatusLook::Ink ink, const QPalette &palette) {
    switch (ink) {
    case PhoneSettingsView::StatusLook::Ink::orange:
        return SettingsForm::orange();
    case PhoneSettingsView::StatusLook::Ink::green:
        return QColor(0x34, 0xc7, 0x59);
    case PhoneSettingsView::StatusLook::Ink::secondary:
        break;
    }
    return Colors::secondaryText(palette);
}

// Where the log sits in a scroll area of its own instead of growing the tab.
constexpr std::size_t scrolledLogEntries = 7;
constexpr int scrolledLogHeight = 200;
// Between the scrolled log's times and its scroll bar.
constexpr int scrolledLogInset = 12;

} // namespace

// Groups entries by local calendar day in a single pass, keeping the log's order. Entries at
// Monday 23:59, Tuesday 00:01 and Tuesday 09:00 give two groups, with one and two rows. Only
// neighbouring entries are compared, so the log has to be in time order for each day to have a
// single group.
std::vector<PhoneSettingsView::LogDay>
PhoneSettingsView::logDays(const std::vector<PhoneConsoleLog::Entry> &log) {
    std::vector<LogDay> days;
    QDate shownDay;
    for (const auto &entry : log) {
        const QDate day =
            QDateTime::fromMSecsSinceEpoch(
                std::chrono::duration_cast<std::chrono::milliseconds>(entry.at.time_since_epoch())
                    .count())
                .date();
        // The empty test makes the first entry open a group, so days.back() below always has one
        // to refer to.
        if (days.empty() || day != shownDay) {
            days.push_back({LocaleFormat::relativeDay(entry.at), {}});
            shownDay = day;
        }
        days.back().rows.push_back({entry.text, LocaleFormat::timeOfDay(entry.at)});
    }
    return days;
}

// Drops one trailing slash from the display path, so "/srv/work/" reads "/srv/work". The length
// test keeps the root "/" from becoming an empty string.
std::string PhoneSettingsView::shown(const std::filesystem::path &folder,
                                     const std::filesystem::path &home) {
    std::string text = core::ConsoleReplies::displayPath(folder.string(), home.string());
    if (text.size() >= 2 && text.back() == '/')
        text.pop_back();
    return text;
}

// Maps each status kind to a symbol, an ink and whether Try Again is offered; only gaveUp offers
// it, though notUp and unavailable share its icon. The switch has no default, so compilers that
// check enum switches can point out a kind added later. The last return covers values outside the
// enum.
PhoneSettingsView::StatusLook PhoneSettingsView::look(const PhoneConsoleStatus &status) {
    using Kind = PhoneConsoleStatus::Kind;
    using Ink = StatusLook::Ink;
    switch (status.kind) {
    case Kind::off:
        return {"circle", Ink::secondary, false};
    case Kind::starting:
    case Kind::restarting:
        return {"clock", Ink::secondary, false};
    case Kind::running:
        return {"checkmark.circle.fill", Ink::green, false};
    case Kind::notUp:
    case Kind::unavailable:
        return {"exclamationmark.triangle.fill", Ink::orange, false};
    case Kind::gaveUp:
        return {"exclamationmark.triangle.fill", Ink::orange, true};
    }
    return {"circle", Ink::secondary, false};
}

namespace {

// Where folders made from the Claude app go, with the button that changes it; answers the label
// that shows the place.
QLabel *addNewFoldersRow(QVBoxLayout &column, QWidget *tab, QPointer<AppSettings> model) {
    auto *parentRow = new QHBoxLayout;
    parentRow->setSpacing(8);
    parentRow->addWidget(SettingsForm::text(tab, "New folders go in:"));
    QLabel *parentShown = SettingsForm::text(tab);
    parentShown->setObjectName(QStringLiteral("newFoldersParent"));
    parentShown->setTextInteractionFlags(Qt::NoTextInteraction);
    parentRow->addWidget(parentShown, 1);
    auto *choose = new QPushButton(QStringLiteral("Choose\u2026"), tab);
    parentRow->addWidget(choose);
    column.addLayout(parentRow);
    column.addWidget(SettingsForm::note(tab, parentNote));
    // The model is tested twice because exec runs its own event loop, during which the settings
    // object can be destroyed. A cancelled dialog or an empty selection changes nothing.
    QObject::connect(choose, &QPushButton::clicked, tab, [tab, model] {
        if (!model)
            return;
        QFileDialog dialog(tab, QStringLiteral("New folders made from the Claude app go here."),
                           toQString(model->newFoldersParent().string()));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || !model)
            return;
        model->setNewFoldersParent(std::filesystem::path(toStdString(dialog.selectedFiles()[0])));
    });
    return parentShown;
}

} // namespace

// The phone pointer may be null. Widgets are added in the order they appear, and the update is
// bound last because it uses nearly all of them.
QWidget *PhoneSettingsView::make(AppSettings &settings, PhoneConsole *phone, QWidget *parent) {
    auto *tab = new QWidget(parent);
    // The window takes this width when the tab shows.
    tab->setFixedWidth(560);
    auto *column = new QVBoxLayout(tab);

    auto *toggle = new QCheckBox(toQString(toggleTitle), tab);
    toggle->setObjectName(QStringLiteral("phoneConsoleSwitch"));
    column->addWidget(toggle);
    column->addWidget(SettingsForm::note(tab, toggleNote));
    QPointer<AppSettings> model(&settings);
    QObject::connect(toggle, &QCheckBox::toggled, tab, [model](bool on) {
        if (model)
            model->setPhoneConsole(on);
    });

    // These stay null when there is no console; the update returns before it reaches them in that
    // case.
    QLabel *statusIcon = nullptr;
    QLabel *statusWords = nullptr;
    std::shared_ptr<ConsoleRows> rows;
    if (phone) {
        auto *statusRow = new QHBoxLayout;
        statusRow->setSpacing(8);
        statusIcon = new QLabel(tab);
        statusIcon->setObjectName(QStringLiteral("phoneStatusIcon"));
        statusWords = SettingsForm::text(tab);
        statusWords->setObjectName(QStringLiteral("phoneStatus"));
        statusWords->setWordWrap(true);
        statusRow->addWidget(statusIcon, 0, Qt::AlignTop);
        statusRow->addWidget(statusWords, 1);
        column->addLayout(statusRow);
        rows = addConsoleRows(column, statusRow, *phone, tab);
    }
    column->addWidget(SettingsForm::divider(tab));

    QLabel *parentShown = addNewFoldersRow(*column, tab, model);
    column->addWidget(SettingsForm::divider(tab));

    column->addWidget(SettingsForm::heading(tab, "From the Claude app"));
    auto *log = new PhoneLogView(tab);
    log->setObjectName(QStringLiteral("phoneLog"));
    auto *logArea = new QScrollArea(tab);
    logArea->setObjectName(QStringLiteral("phoneLogArea"));
    logArea->setFrameShape(QFrame::NoFrame);
    logArea->setWidgetResizable(true);
    logArea->setWidget(log);
    column->addWidget(logArea);
    column->addStretch();

    QPointer<PhoneConsole> console(phone);
    const bool hasConsole = phone != nullptr;
    // Everything is captured by value: plain pointers for widgets that are children of the tab,
    // guarded pointers for the settings and console, and the shared rows, which this function
    // keeps alive after make returns.
    LiveUpdate::bind(tab, [=] {
        if (!model)
            return;
        {
            // Without the blocker, setChecked would emit toggled, and the handler above would
            // write the value just read back into the settings.
            const QSignalBlocker blocker(toggle);
            toggle->setChecked(model->phoneConsole());
        }
        const auto &folder = model->newFoldersParent();
        parentShown->setText(toQString(shown(folder, toStdString(QDir::homePath()))));
        parentShown->setToolTip(toQString(folder.string()));
        // With no console to read, the area is sized to the placeholder text, and nothing below,
        // which needs the status widgets, is run.
        if (!hasConsole || !console) {
            log->present({});
            logArea->setFixedHeight(log->sizeHint().height());
            return;
        }
        const PhoneConsoleStatus &status = console->status();
        const StatusLook looks = look(status);
        statusWords->setText(toQString(status.words()));
        statusIcon->setPixmap(
            Icons::tinted(looks.symbol, 14, inkColour(looks.ink, statusIcon->palette())));
        const auto &entries = console->log();
        log->present(logDays(entries));
        // Counts entries, not day groups. With 6 entries the area is as tall as its content and
        // the tab grows; with 7 it stays at 200 pixels and scrolls.
        if (entries.size() >= scrolledLogEntries) {
            logArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            log->setContentsMargins(0, 0, scrolledLogInset, 0);
            logArea->setFixedHeight(scrolledLogHeight);
        } else {
            logArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // The inset is removed before the height is measured, since a widget's size hint
            // includes its margins, and a longer log may have set it earlier.
            log->setContentsMargins(0, 0, 0, 0);
            logArea->setFixedHeight(log->sizeHint().height());
        }
        // Rows were created if the console was given, and hasConsole has been tested above, so the
        // pointer is not null here.
        showConsoleRows(*rows, *console);
    });
    return tab;
}

} // namespace corvane::ui
