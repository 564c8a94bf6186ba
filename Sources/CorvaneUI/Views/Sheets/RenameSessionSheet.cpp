#include "CorvaneUI/Views/Sheets/RenameSessionSheet.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/SessionEdits.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::ui {

RenameSessionSheet::RenameSessionSheet(AppModel &app, SessionSummary session, QWidget *parent)
    : QDialog(parent), app_(&app), session_(std::move(session)) {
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

void RenameSessionSheet::renameTo(std::optional<std::string> name) {
    if (answered_)
        return;
    answered_ = true;
    if (app_)
        app_->edits().rename(session_, std::move(name));
    accept();
}

void RenameSessionSheet::cancel() {
    if (answered_)
        return;
    answered_ = true;
    if (app_)
        app_->questions().setRenamingSession(std::nullopt);
}

namespace {

// Keeps one sheet on the window for the session the model is renaming.
class RenameSheetPresenter : public QObject {
public:
    RenameSheetPresenter(AppModel &app, QWidget &window)
        : QObject(&window), app_(&app), window_(window) {
        LiveUpdate::bind(this, [this] { follow(); });
    }

private:
    void follow() {
        if (!app_)
            return;
        const std::optional<SessionSummary> &renaming = app_->questions().renamingSession();
        if (sheet_ && (!renaming || renaming->key() != sheet_->session().key())) {
            sheet_->hide();
            sheet_->deleteLater();
            sheet_ = nullptr;
        }
        if (renaming && !sheet_) {
            sheet_ = new RenameSessionSheet(*app_, *renaming, &window_);
            connect(sheet_, &QDialog::finished, sheet_, &QObject::deleteLater);
            sheet_->open();
        }
    }

    QPointer<AppModel> app_;
    QWidget &window_;
    QPointer<RenameSessionSheet> sheet_;
};

} // namespace

void RenameSessionSheet::present(AppModel &app, QWidget &window) {
    new RenameSheetPresenter(app, window);
}

} // namespace corvane::ui
