/*
 * Lays out a settings form with one block per agent and keeps it in step with the models behind
 * it. The constructor builds the widgets once and binds render(), which rewrites them from the
 * settings, the known installations and the update model. Edits travel the other way: a control's
 * signal calls a model, and the form's texts are written in render(). Checking that a chosen file
 * can be run and asking for a file are coroutines, and each tests its token after resuming, before
 * it touches the view or the settings.
 */
#include "CorvaneUI/Views/Settings/AgentSettingsView.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Settings/InstallationUpdateModel.h"
#include "CorvaneUI/Settings/SettingsPresentation.h"
#include "CorvaneUI/Views/Common/BusySpinner.h"
#include "CorvaneUI/Views/Common/FolderChooser.h"
#include "CorvaneUI/Views/Settings/SettingsForm.h"

#include "model/ProviderInstance.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <unistd.h>

namespace corvane::ui {

namespace {

// A path too long for its line keeps its end in view.
void setElidedLeft(QLabel *label, const std::string &text, int width) {
    // Cutting the start loses the folders a path begins with, so the tooltip carries the whole
    // text. A text that fits is shown as it is.
    const QString full = toQString(text);
    label->setText(label->fontMetrics().elidedText(full, Qt::ElideLeft, width));
    label->setToolTip(full);
}

// In pixels. A constant can serve because the view's own width is fixed.
constexpr int agentLineWidth = 330;

} // namespace

// The widgets of one agent's block that render() has to reach again. Qt's parents own them, so the
// plain pointers are not deleted here. The members from update to details stay null in a block
// built without update rows; test update before using any of them.
struct AgentSettingsView::Section {
    QLabel *inUse = nullptr;
    QLabel *startFrom = nullptr;
    QPushButton *usePath = nullptr;
    QLabel *missing = nullptr;
    QLineEdit *arguments = nullptr;
    QLabel *argumentsNote = nullptr;
    QWidget *update = nullptr;
    QPushButton *updateButton = nullptr;
    BusySpinner *updating = nullptr;
    QLabel *updateMessage = nullptr;
    QToolButton *detailsToggle = nullptr;
    QPlainTextEdit *details = nullptr;
    // One slot for each block, so that cancelling the check of one agent leaves the other's
    // running.
    std::unique_ptr<TaskSlot> check;
};

// installations and updates may be null: without the first, a block is drawn with no availability
// known, and without the second no update rows are built.
AgentSettingsView::AgentSettingsView(AppSettings &settings, AgentInstallations *installations,
                                     InstallationUpdateModel *updates, Background &background,
                                     std::filesystem::path home, QWidget *parent)
    : QWidget(parent), settings_(&settings), installations_(installations), updates_(updates),
      background_(background), home_(std::move(home)) {
    setFixedWidth(560);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    for (ProviderID provider : {ProviderID::claudeCode, ProviderID::codex})
        addSection(*column, provider);
    auto *restart = SettingsForm::note(this, std::string("↻ ") + SettingsPresentation::restartNote);
    restartNote_ = restart;
    column->addWidget(restart);
    column->addStretch();
    // Bound last, since render() goes through sections_ and uses restartNote_ without a null test;
    // both must be filled by its first run.
    LiveUpdate::bind(this, [this] { render(); });
}

// Builds the widgets of one agent and connects their signals, leaving the state-dependent texts
// and colours to render(). The connections capture the provider and guarded model pointers, not
// the Section, so they don't depend on where it is stored.
void AgentSettingsView::addSection(QVBoxLayout &column, ProviderID provider) {
    auto section = std::make_unique<Section>();
    section->check = std::make_unique<TaskSlot>(this);
    auto *header = new QHBoxLayout;
    auto *mark = new QLabel(this);
    mark->setPixmap(Icons::agentMark(provider, 13, palette().color(QPalette::WindowText),
                                     Colors::isDark(palette()), devicePixelRatioF()));
    header->addWidget(mark);
    header->addWidget(SettingsForm::heading(this, std::string(displayName(provider))));
    header->addStretch();
    column.addLayout(header);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft);
    section->inUse = SettingsForm::text(this);
    section->inUse->setTextInteractionFlags(Qt::TextSelectableByMouse);
    section->inUse->setWordWrap(true);
    form->addRow(QStringLiteral("In use:"), section->inUse);

    auto *choice = new QVBoxLayout;
    choice->setSpacing(4);
    auto *choiceLine = new QHBoxLayout;
    choiceLine->setSpacing(8);
    section->startFrom = SettingsForm::text(this);
    auto *chooseButton = new QPushButton(QStringLiteral("Choose…"), this);
    section->usePath = new QPushButton(QStringLiteral("Use PATH"), this);
    section->usePath->setToolTip(toQString(SettingsPresentation::usePathHelp(provider)));
    // The line stands against the trailing edge: the text, then its buttons.
    choiceLine->addStretch(1);
    choiceLine->addWidget(section->startFrom);
    choiceLine->addWidget(chooseButton);
    choiceLine->addWidget(section->usePath);
    choice->addLayout(choiceLine);
    section->missing = SettingsForm::warning(this, SettingsPresentation::missingExecutable);
    section->missing->setText(toQString(SettingsPresentation::missingExecutable));
    // Stays hidden until checkChosen() has finished and found that the file can't be run.
    section->missing->hide();
    choice->addWidget(section->missing, 0, Qt::AlignRight);
    form->addRow(QStringLiteral("Start from:"), choice);

    auto *arguments = new QVBoxLayout;
    arguments->setSpacing(4);
    section->arguments = new QLineEdit(this);
    section->arguments->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    section->arguments->setPlaceholderText(
        toQString(SettingsPresentation::argumentsPlaceholder(provider)));
    section->argumentsNote = SettingsForm::caption(this);
    arguments->addWidget(section->arguments);
    arguments->addWidget(section->argumentsNote);
    form->addRow(QStringLiteral("Extra arguments:"), arguments);

    // Guarded because the settings may be destroyed before this view; a click or an edit after
    // that does nothing.
    QPointer<AppSettings> model(settings_);
    connect(chooseButton, &QPushButton::clicked, this, [this, provider] { choose(provider); });
    connect(section->usePath, &QPushButton::clicked, this, [model, provider] {
        if (model)
            model->setExecutable(std::nullopt, provider);
    });
    // textEdited fires for the person's typing but not for setText(), so render() can fill the
    // field without the text being sent back to the model as an edit.
    connect(section->arguments, &QLineEdit::textEdited, this,
            [model, provider](const QString &text) {
                if (model)
                    model->setExtraArguments(text.toStdString(), provider);
            });

    // The rows depend on both the agent and the update model. In the other cases section->update
    // stays null, which is what render() tests before it touches them.
    if (provider == ProviderID::codex && updates_)
        addUpdateRows(*section, *form, provider);
    column.addLayout(form);
    sections_[provider] = std::move(section);
}

// Adds the update button with its spinner, a message line and a foldable box for the details.
// Everything but the fold is driven by render(), from the status of the update model.
void AgentSettingsView::addUpdateRows(Section &section, QFormLayout &form, ProviderID provider) {
    section.update = new QWidget(this);
    auto *rows = new QVBoxLayout(section.update);
    rows->setContentsMargins(0, 0, 0, 0);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    section.updateButton =
        new QPushButton(toQString(SettingsPresentation::updateTitle(provider)), this);
    section.updating = new BusySpinner(QStringLiteral("Updating"), this);
    line->addWidget(section.updateButton);
    line->addWidget(section.updating);
    line->addStretch();
    rows->addLayout(line);
    section.updateMessage = SettingsForm::note(this);
    section.updateMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rows->addWidget(section.updateMessage);
    section.detailsToggle = new QToolButton(this);
    section.detailsToggle->setText(QStringLiteral("Update details"));
    section.detailsToggle->setCheckable(true);
    section.detailsToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    section.detailsToggle->setArrowType(Qt::RightArrow);
    section.detailsToggle->setAutoRaise(true);
    rows->addWidget(section.detailsToggle);
    section.details = new QPlainTextEdit(this);
    section.details->setReadOnly(true);
    section.details->setMaximumHeight(150);
    section.details->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Matches the toggle, which starts unchecked; toggled isn't emitted until its state changes,
    // so the box must be hidden by hand.
    section.details->hide();
    rows->addWidget(section.details);
    // Copied into locals so that the lambda holds the widgets themselves and not the section
    // parameter, a reference that ends with this call.
    QToolButton *toggle = section.detailsToggle;
    QPlainTextEdit *details = section.details;
    connect(toggle, &QToolButton::toggled, this, [toggle, details](bool open) {
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        details->setVisible(open);
    });
    QPointer<InstallationUpdateModel> updating(updates_);
    connect(section.updateButton, &QPushButton::clicked, this, [updating, provider] {
        if (updating)
            updating->update(provider);
    });
    // Added without a label, so the widget spans both columns of the form.
    form.addRow(section.update);
}

// Defaulted here and not in the class, because destroying the sections needs Section as a complete
// type, and it is defined only above.
AgentSettingsView::~AgentSettingsView() = default;

// Brings every block in line with the models. It can run many times, so a widget that depends on
// state is set both ways, shown or hidden, enabled or disabled, and nothing is left over from an
// earlier pass.
void AgentSettingsView::render() {
    if (!settings_)
        return;
    const auto &chosen = settings_->executableOverrides();
    const auto &texts = settings_->extraArgumentsText();
    for (auto &[provider, section] : sections_) {
        std::optional<ProviderAvailability> availability;
        if (installations_) {
            const auto &all = installations_->availability();
            // Stays empty when there is no installations model or it has no entry for the local
            // instance; SettingsPresentation::inUse() is given that absence and picks the text for
            // it.
            if (const auto found = all.find(ProviderInstance::local(provider)); found != all.end())
                availability = found->second;
        }
        const auto inUse = SettingsPresentation::inUse(availability, home_.string());
        // Starts from the label's own palette and replaces one colour: the normal text colour for
        // an installed agent, orange for a warning, the placeholder colour for the rest.
        QPalette palette = section->inUse->palette();
        palette.setColor(QPalette::WindowText,
                         inUse.kind == SettingsPresentation::InUse::Kind::installed
                             ? this->palette().color(QPalette::WindowText)
                         : inUse.kind == SettingsPresentation::InUse::Kind::warning
                             ? SettingsForm::orange()
                             : this->palette().color(QPalette::PlaceholderText));
        section->inUse->setPalette(palette);
        // Only the installed text is cut to a single line; the others are set whole and may wrap,
        // as word wrap is on for this label.
        if (inUse.kind == SettingsPresentation::InUse::Kind::installed)
            setElidedLeft(section->inUse, inUse.text, agentLineWidth);
        else
            section->inUse->setText(toQString(
                inUse.kind == SettingsPresentation::InUse::Kind::warning ? "⚠ " + inUse.text
                                                                         : inUse.text));

        const auto found = chosen.find(provider);
        const std::optional<std::filesystem::path> file =
            found == chosen.end() ? std::nullopt : std::optional(found->second);
        // The text shares its line with the buttons, so it gets 330 - 160 = 170 pixels where the
        // line above gets all 330.
        setElidedLeft(section->startFrom, SettingsPresentation::startFrom(file, home_.string()),
                      agentLineWidth - 160);
        QPalette startPalette = section->startFrom->palette();
        startPalette.setColor(QPalette::WindowText,
                              file ? this->palette().color(QPalette::WindowText)
                                   : Colors::secondaryText(this->palette()));
        section->startFrom->setPalette(startPalette);
        section->usePath->setVisible(file.has_value());
        if (!file) {
            section->missing->hide();
            // Hiding the warning isn't enough: a check still under way for the former file could
            // show it again when it finishes.
            section->check->cancel();
        } else {
            // Each pass with a chosen file starts a new check, even if the file is the same. The
            // warning keeps its last state until the answer comes, so it doesn't flicker in
            // between.
            detach(checkChosen(provider, *file, section->check->begin()), "executable check");
        }

        const auto text = texts.find(provider);
        const QString shown = text == texts.end() ? QString() : toQString(text->second);
        // setText() moves the cursor to the end. Without this test, a letter typed in the middle
        // of the arguments would throw the cursor out of place as soon as the model's change was
        // drawn.
        if (section->arguments->text() != shown)
            section->arguments->setText(shown);
        const auto note = SettingsPresentation::argumentsNote(shown.toStdString());
        if (note.warns)
            SettingsForm::setWarning(section->argumentsNote, note.text);
        else
            section->argumentsNote->setText(toQString(note.text));
        QPalette notePalette = section->argumentsNote->palette();
        notePalette.setColor(QPalette::WindowText,
                             note.warns ? SettingsForm::orange()
                                        : this->palette().color(QPalette::PlaceholderText));
        section->argumentsNote->setPalette(notePalette);

        // Both are needed: the rows may never have been built, and the update model may have gone
        // since they were.
        if (section->update && updates_) {
            const auto status = updates_->status(provider);
            section->updateButton->setEnabled(updates_->canUpdate(provider));
            section->updating->setVisible(status.isRunning);
            section->updateMessage->setVisible(status.message.has_value());
            section->updateMessage->setText(toQString(status.message.value_or("")));
            section->detailsToggle->setVisible(!status.details.empty());
            // The box needs both some details and an open fold. The toggle keeps its checked state
            // while it is hidden, so a fold left open shows the next details at once.
            section->details->setVisible(!status.details.empty() &&
                                         section->detailsToggle->isChecked());
            section->details->setPlainText(toQString(status.details));
        }
    }
    // One note serves all the blocks, so it is set once, after the loop.
    restartNote_->setVisible(settings_->executableChangeIsPending());
}

// Whether the chosen file can be run, asked off the main thread: a hung mount must not hold
// the window.
QCoro::Task<> AgentSettingsView::checkChosen(ProviderID provider, std::filesystem::path file,
                                             Token token) {
    // Named rather than a temporary of the co_await: GCC 12 destroys such temporaries twice.
    auto testing = [file] { return ::access(file.c_str(), X_OK) == 0; };
    // The lambda carries its own copy of the path and touches no widget, so it can run on another
    // thread while the view changes or goes away.
    const bool runnable = co_await offMain(background_, std::move(testing));
    // Must come before any use of a member: the view may have been destroyed, or the choice
    // withdrawn, during the wait.
    if (!token.alive())
        co_return;
    // Looked up afresh with find(), since operator[] would insert an empty section for an unknown
    // provider.
    const auto found = sections_.find(provider);
    if (found != sections_.end())
        found->second->missing->setVisible(!runnable);
}

// Works out the folder the chooser opens in, then starts it. The file already chosen comes first,
// then the executable found for the local instance; with neither, the chooser gets no folder. A
// chosen /opt/tools/bin/agent, for example, opens it in /opt/tools/bin, wherever the installed one
// was found.
void AgentSettingsView::choose(ProviderID provider) {
    if (!settings_)
        return;
    std::optional<std::filesystem::path> startIn;
    const auto &chosen = settings_->executableOverrides();
    if (const auto found = chosen.find(provider); found != chosen.end())
        startIn = found->second.parent_path();
    else if (installations_) {
        const auto &all = installations_->availability();
        if (const auto seen = all.find(ProviderInstance::local(provider)); seen != all.end())
            if (const auto executable = seen->second.executable())
                startIn = executable->parent_path();
    }
    detach(chooseFile(provider, std::move(startIn)), "executable chooser");
}

QCoro::Task<> AgentSettingsView::chooseFile(ProviderID provider,
                                            std::optional<std::filesystem::path> startIn) {
    // One slot serves the whole view, unlike the checks, which have one for each block.
    const Token token = chooseSlot_.begin();
    // Copied into the coroutine before the wait, so that the test and the call below use a local
    // pointer and not a member of a view that may be gone.
    QPointer<AppSettings> settings = settings_;
    const auto file =
        co_await FolderChooser::chooseFile(this, SettingsPresentation::chooserAccept,
                                           SettingsPresentation::chooserMessage(provider), startIn);
    // Without a file the existing choice is kept: only the Use PATH button clears it, by passing
    // nullopt.
    if (!token.alive() || !file || !settings)
        co_return;
    settings->setExecutable(*file, provider);
}

} // namespace corvane::ui
