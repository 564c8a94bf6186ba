/*
 * Shows one ProjectSheetForm as a window-modal sheet. The form holds the values and the rules;
 * edits are written into it and refresh() then reads warnings, titles and enabled states back into
 * the widgets, so no widget decides anything itself. Committing hands the form's change to the
 * operations with the undo manager and accepts the dialog. Counting earlier sessions runs beside
 * this as a coroutine that writes its result into the form and refreshes in the same way.
 */
#include "CorvaneUI/Views/Projects/ProjectSheetDialog.h"

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/Views/Common/LineFirstLabel.h"
#include "CorvaneUI/Views/Common/SheetFit.h"
#include "CorvaneUI/Views/Common/TextStyle.h"
#include "CorvaneUI/WindowModel/ProjectOperations.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::ui {

// `operations` is kept as a plain reference and must outlive the dialog, while the undo manager is
// held by QPointer and may go first.
ProjectSheetDialog::ProjectSheetDialog(const UserProjects *projects, ProjectOperations &operations,
                                       ProjectSheet sheet, UndoManager *undo, QWidget *parent)
    : QDialog(parent), operations_(operations), undo_(undo), form_(std::move(sheet), projects),
      explanation_(new QLabel), name_(new QLineEdit), taken_(new LineFirstLabel),
      addToTaken_(new QPushButton), include_(new QCheckBox), commit_(new QPushButton) {
    setWindowModality(Qt::WindowModal);
    setFixedWidth(420);
    explanation_->setObjectName(QStringLiteral("projectSheetExplanation"));
    taken_->setObjectName(QStringLiteral("projectSheetTaken"));
    addToTaken_->setObjectName(QStringLiteral("projectSheetAddFolderToTaken"));
    // Comes before the title, explanation, name and commit label are read, because those are
    // copied into the widgets below and, apart from what refresh() covers, are not read again.
    form_.prepare();
    setWindowTitle(toQString(form_.title()));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto *title = new QLabel(toQString(form_.title()));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    column->addWidget(title);

    if (std::optional<std::string> text = form_.explanation()) {
        explanation_->setText(toQString(*text));
        explanation_->setWordWrap(true);
        explanation_->setFont(TextStyle::callout(font()));
        explanation_->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(explanation_);
    } else {
        explanation_->hide();
    }

    if (form_.hasNameField()) {
        auto *field = new QVBoxLayout;
        field->setSpacing(4);
        name_->setPlaceholderText(QStringLiteral("Name"));
        name_->setAccessibleName(QStringLiteral("Name"));
        // Filled before textChanged is connected, so the starting name does not call refresh()
        // while the rest of the sheet is still unbuilt.
        name_->setText(toQString(form_.name));
        field->addWidget(name_);
        auto *warning = new QHBoxLayout;
        warning->setSpacing(6);
        QPalette orange = taken_->palette();
        orange.setColor(QPalette::WindowText, QColor(0xff, 0x95, 0x00));
        taken_->setPalette(orange);
        taken_->setFont(TextStyle::caption(font()));
        // A link, not a push button: the words alone, in the link colour.
        addToTaken_->setText(QStringLiteral("Add the Folder to It"));
        addToTaken_->setFont(TextStyle::caption(font()));
        // Push buttons in a QDialog are auto-default, so one with focus would take Return. Turning
        // that off here and on Cancel leaves Return to the commit button.
        addToTaken_->setAutoDefault(false);
        addToTaken_->setCursor(Qt::PointingHandCursor);
        addToTaken_->setStyleSheet(
            QStringLiteral("QPushButton { border: none; padding: 0; color: palette(link); }"));
        // The warning at its words' width, its button just after it.
        warning->addWidget(taken_);
        warning->addWidget(addToTaken_, 0, Qt::AlignTop);
        warning->addStretch(1);
        field->addLayout(warning);
        column->addLayout(field);
        connect(name_, &QLineEdit::textChanged, this, [this](const QString &text) {
            form_.name = toStdString(text);
            refresh();
        });
        // Return reaches the default button, which stays disabled while nothing can be made.
        connect(addToTaken_, &QPushButton::clicked, this, [this] {
            form_.addFolderToTaken(operations_, undo_.data());
            accept();
        });
    } else {
        name_->hide();
        taken_->hide();
        addToTaken_->hide();
    }

    if (form_.hasIncludeToggle()) {
        // Set before the connection for the same reason as the name: the first refresh() is the
        // one at the end of the constructor.
        include_->setChecked(form_.includeExisting);
        column->addWidget(include_);
        connect(include_, &QCheckBox::toggled, this, [this](bool on) {
            form_.includeExisting = on;
            refresh();
        });
    } else {
        include_->hide();
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    commit_->setText(toQString(form_.commitLabel()));
    commit_->setDefault(true);
    connect(commit_, &QPushButton::clicked, this, [this] { commit(); });
    buttons->addWidget(commit_);
    column->addLayout(buttons);
    // Gives the warning, toggle and commit button their first state, ahead of SheetFit so that it
    // starts from the widgets that really show.
    refresh();
    SheetFit::follow(*this);
}

// Safe to call after any change to the form, since it derives everything from there and keeps no
// state. Each form value that can change while the sheet is open must be reflected here.
void ProjectSheetDialog::refresh() {
    const std::optional<std::string> warning = form_.takenWarning();
    // Sheets without a name field never put these widgets into a layout, so they have no parent;
    // showing one would open it as a window of its own. The hasNameField() test prevents that.
    taken_->setVisible(form_.hasNameField() && warning.has_value());
    taken_->setText(warning ? toQString(*warning) : QString());
    addToTaken_->setVisible(form_.hasNameField() && form_.canAddFolderToTaken().has_value());
    include_->setText(toQString(form_.existingTitle()));
    include_->setEnabled(form_.includeToggleEnabled());
    commit_->setEnabled(form_.canCommit());
}

void ProjectSheetDialog::commit() {
    // When the form reports that it did not commit, the sheet stays open with its input intact.
    if (form_.commit(operations_, undo_.data()))
        accept();
}

void ProjectSheetDialog::startCount() {
    // Sheets with nothing to count stop here, and count() relies on this check when it
    // dereferences the request.
    if (!form_.countRequest())
        return;
    QPointer<ProjectSheetDialog> self(this);
    detach(count(self), "counting a folder's sessions");
}

// Static, with the guarded pointer passed by value, so the coroutine frame owns its own QPointer.
// A member coroutine would keep a bare `this`, which dangles if the sheet closes during the wait.
QCoro::Task<> ProjectSheetDialog::count(QPointer<ProjectSheetDialog> self) {
    // A QCoro task starts at once, so this runs before startCount() returns and the dialog still
    // exists. The request stays in the frame until the count is done.
    auto request = self->form_.countRequest();
    auto counting = self->operations_.existingSessionCount(request->first, request->second);
    const int found = co_await std::move(counting);
    // The sheet may have been destroyed while the count ran; the result is then dropped.
    if (!self)
        co_return;
    self->form_.existing = found;
    self->refresh();
}

} // namespace corvane::ui
