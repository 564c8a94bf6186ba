/*
 * Asks for a session's new name in a window-modal dialog and passes on a single answer. Rename and
 * the automatic name both go through renameTo, which hands the edits a name or nullopt and then
 * accepts. Rejecting the dialog goes through cancel, which clears the question instead. The two
 * share answered_, so whichever comes first is the one that counts. present ties sheets to the
 * question through a SessionSheetPresenter.
 */
#include "CorvaneUI/Views/Sheets/RenameSessionSheet.h"

#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Sheets/SessionSheetPresenter.h"
#include "CorvaneUI/WindowModel/SessionEdits.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::ui {

RenameSessionSheet::RenameSessionSheet(SessionEdits &edits, WindowQuestions &questions,
                                       SessionSummary session, QWidget *parent)
    : QDialog(parent), edits_(&edits), questions_(&questions), session_(std::move(session)) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle("Rename Session");
    setFixedWidth(420);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    auto *title = new QLabel("Rename Session");
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    column->addWidget(title);

    name_ = new QLineEdit;
    name_->setPlaceholderText("Name");
    name_->setAccessibleName("Name");
    column->addWidget(name_);

    auto *noteLabel = new QLabel(toQString(note(session_.provider())));
    QFont caption = noteLabel->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    noteLabel->setFont(caption);
    noteLabel->setForegroundRole(QPalette::PlaceholderText);
    noteLabel->setWordWrap(true);
    column->addWidget(noteLabel);

    auto *buttons = new QHBoxLayout;
    automatic_ = new QPushButton("Use the Automatic Name");
    // Push buttons in a dialog are auto-default, so one with the focus would take Return; turning
    // that off here and on Cancel leaves Return to Rename.
    automatic_->setAutoDefault(false);
    cancel_ = new QPushButton("Cancel");
    cancel_->setAutoDefault(false);
    rename_ = new QPushButton("Rename");
    rename_->setDefault(true);
    buttons->addWidget(automatic_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(rename_);
    column->addLayout(buttons);

    connect(automatic_, &QPushButton::clicked, this, [this] { renameTo(std::nullopt); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(rename_, &QPushButton::clicked, this, [this] { renameTo(toStdString(name_->text())); });
    connect(name_, &QLineEdit::returnPressed, this,
            [this] { renameTo(toStdString(name_->text())); });
    // "Cancel", Escape and the window's close button all leave the name as it was.
    connect(this, &QDialog::rejected, this, [this] { cancel(); });
}

std::string RenameSessionSheet::note(ProviderID provider) {
    const std::string agent = provider == ProviderID::codex ? "Codex" : "Claude Code";
    return "Renaming changes nothing in the " + agent + " conversation.";
}

void RenameSessionSheet::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Every opening starts again from the session's current name.
    name_->setText(toQString(session_.displayName()));
    name_->selectAll();
    name_->setFocus(Qt::OtherFocusReason);
}

// nullopt asks for the automatic name; the field's text is passed on even when it is empty.
void RenameSessionSheet::renameTo(std::optional<std::string> name) {
    // Return in the field can arrive twice, through returnPressed and through the default button;
    // the first call wins.
    if (answered_)
        return;
    // Set before the edits run, so that anything they trigger that comes back here or to cancel
    // finds the sheet answered.
    answered_ = true;
    if (edits_)
        edits_->rename(session_, std::move(name));
    accept();
}

void RenameSessionSheet::cancel() {
    if (answered_)
        return;
    answered_ = true;
    if (questions_)
        questions_->setRenamingSession(std::nullopt);
}

// The maker captures references to the edits and the questions themselves, not to the facets
// argument, which need not outlive this call.
void RenameSessionSheet::present(const Facets &facets, QWidget &window) {
    auto asked = [](const WindowQuestions &questions) -> const std::optional<SessionSummary> & {
        return questions.renamingSession();
    };
    // The presenter makes a sheet only while the questions, and so the window's facets, live.
    auto make = [&edits = facets.edits, &questions = facets.questions](
                    const SessionSummary &renaming, SessionSheetPresenter &presenter) -> QDialog * {
        auto *sheet = new RenameSessionSheet(edits, questions, renaming, &presenter.window());
        // The sheet deletes itself after either answer; the presenter holds it in a QPointer,
        // which then turns null by itself.
        QObject::connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
        return sheet;
    };
    // Owned by the window through its QObject parent, so the pointer is not kept.
    new SessionSheetPresenter(facets.questions, window, asked, make);
}

} // namespace corvane::ui
