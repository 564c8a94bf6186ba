/*
 * Lays out a fixed-width dialog for choosing a folder on another computer and redraws it from a
 * presentation value computed out of a shared model. Typing, Return and the Make Folder button go
 * into the model; the other two buttons end in the presenter's callbacks. What changes on screen
 * comes back separately: the live update bound in the constructor computes a fresh presentation
 * and hands it to render, which rewrites the widgets. No handler touches a widget directly, so the
 * model remains the one source of what is shown.
 */
#include "CorvaneUI/Views/Common/RemoteFolderSheet.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Machines/RemoteFolderModel.h"
#include "CorvaneUI/Views/Common/BusySpinner.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

constexpr int folderSheetWidth = 440;
constexpr int folderSheetMargin = 18;
// The column is 2 pixels wider than the 14-pixel icon, so a centred mark has 1 pixel free on each
// side.
constexpr int markColumn = 16;
constexpr int markSide = 14;
// Both colours are fixed, unlike the secondary text colour, which is read from the palette at each
// render.
const QColor warning(0xE0, 0x7B, 0x00);
const QColor found(0x28, 0xA7, 0x45);

// QLabel draws plain text in the WindowText role; changing that one role in a copy leaves the rest
// of the label's palette as it was.
void setColour(QLabel *label, const QColor &colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Plain text is forced because a label otherwise guesses the format, and a prompt or message
// containing something like "<b>" would be taken for markup instead of being shown as written.
QLabel *wrappingLabel(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

RemoteFolderSheet::RemoteFolderSheet(std::shared_ptr<RemoteFolderModel> model, std::string confirm,
                                     std::optional<std::string> prompt, QWidget *parent)
    : QDialog(parent), model_(std::move(model)), confirmText_(std::move(confirm)),
      prompt_(std::move(prompt)) {
    // Window modality blocks the parent window while leaving the application's unrelated windows
    // usable.
    setWindowModality(Qt::WindowModal);
    build();
    // render writes through widget pointers that are null until build has run, so the binding has
    // to come after it. The confirm text and prompt stay the same for the sheet's life; the model
    // is what changes between renders.
    LiveUpdate::bind(this, [this] {
        render(RemoteFolderSheetPresentation::present(*model_, confirmText_, prompt_));
    });
}

RemoteFolderSheet::~RemoteFolderSheet() = default;

void RemoteFolderSheet::build() {
    setFixedWidth(folderSheetWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(folderSheetMargin, folderSheetMargin, folderSheetMargin,
                               folderSheetMargin);
    column->setSpacing(12);

    title_ = new QLabel(this);
    QFont headline = title_->font();
    headline.setBold(true);
    title_->setFont(headline);
    column->addWidget(title_);

    promptLabel_ = wrappingLabel(this);
    setColour(promptLabel_, Colors::secondaryText(palette()));
    column->addWidget(promptLabel_);

    auto *pathRow = new QHBoxLayout;
    pathRow->setSpacing(6);
    path_ = new QLineEdit(this);
    path_->setAccessibleName("Path");
    path_->setPlaceholderText("~/projects/name");
    path_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The stretch gives all spare width to the field. The mark and the spinner after it are
    // alternatives: renderMark shows one and hides the other.
    pathRow->addWidget(path_, 1);
    mark_ = new QLabel(this);
    mark_->setFixedWidth(markColumn);
    mark_->setAlignment(Qt::AlignCenter);
    spinner_ = new BusySpinner({}, this);
    pathRow->addWidget(mark_);
    pathRow->addWidget(spinner_);
    column->addLayout(pathRow);
    // Every keystroke goes to the model, which schedules its own check. Return on a folder the
    // computer confirmed reaches the confirm button as the dialog's default, without a new check
    // that would disable the button under the key; before that it checks at once.
    connect(path_, &QLineEdit::textEdited, this,
            [this](const QString &text) { model_->setPath(text.toStdString()); });
    connect(path_, &QLineEdit::returnPressed, this, [this] {
        if (!model_->chosen())
            model_->submit();
    });

    auto *messageRow = new QHBoxLayout;
    messageRow->setSpacing(4);
    messageIcon_ = new QLabel(this);
    message_ = wrappingLabel(this);
    QFont caption = message_->font();
    // The caption is sized relative to the label's own font: 10 points become 8.5.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    message_->setFont(caption);
    // The icon is drawn once, 2 pixels shorter than a caption line, since the warning sign never
    // changes; render only shows or hides it. Aligning it to the top keeps it beside the first
    // line when the message wraps.
    messageIcon_->setPixmap(Icons::tinted("exclamationmark.triangle.fill",
                                          QFontMetrics(caption).height() - 2, warning));
    messageRow->addWidget(messageIcon_, 0, Qt::AlignTop);
    messageRow->addWidget(message_, 1);
    column->addLayout(messageRow);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    make_ = new QPushButton("Make Folder", this);
    // Push buttons in a dialog are auto-default, so one with the focus would take over Return.
    // Turning that off here and for Cancel leaves Return to the confirm button.
    make_->setAutoDefault(false);
    make_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setAutoDefault(false);
    confirm_ = new QPushButton(this);
    confirm_->setDefault(true);
    buttons->addWidget(make_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);
    connect(make_, &QPushButton::clicked, this, [this] { model_->makeFolder(); });
    // This goes through the overridden reject, so the button, Escape and the window's close button
    // share one path.
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    connect(confirm_, &QPushButton::clicked, this, [this] { choose(); });
}

// Sets everything that varies on each call, so nothing from an earlier state lingers. Writing the
// path back with setText does not emit textEdited, the signal build listens to, so a render never
// feeds the text to the model as if the user had typed it.
void RemoteFolderSheet::render(const RemoteFolderSheetPresentation &shown) {
    presented_ = shown;
    setWindowTitle(toQString(shown.title));
    title_->setText(toQString(shown.title));
    promptLabel_->setVisible(shown.prompt.has_value());
    promptLabel_->setText(shown.prompt ? toQString(*shown.prompt) : QString());
    // The model owns the text; rewriting an equal text would move the cursor.
    if (const QString path = toQString(model_->path()); path_->text() != path)
        path_->setText(path);
    renderMark(shown);

    messageIcon_->setVisible(shown.message.has_value());
    message_->setText(toQString(shown.message.value_or(shown.hint)));
    // The base colour comes from the sheet's palette, not the label's, because the label's own
    // WindowText may still hold the orange of an earlier warning.
    setColour(message_, shown.message ? warning : Colors::secondaryText(palette()));

    // Visibility and enabling answer separate questions: whether this model makes folders at all,
    // and whether there is one to make now.
    make_->setVisible(shown.showsMakeFolder);
    make_->setEnabled(shown.makeFolderEnabled);
    make_->setToolTip(toQString(shown.makeFolderHelp));
    confirm_->setText(toQString(shown.confirm));
    confirm_->setEnabled(shown.chosen.has_value());
}

// Only progress hides the label. The empty mark keeps it visible without a picture, so its
// 16-pixel column still takes its place in the row.
void RemoteFolderSheet::renderMark(const RemoteFolderSheetPresentation &shown) {
    using Mark = RemoteFolderSheetPresentation::Mark;
    spinner_->setVisible(shown.mark == Mark::progress);
    mark_->setVisible(shown.mark != Mark::progress);
    mark_->setAccessibleName(toQString(shown.markLabel));
    mark_->setToolTip(toQString(shown.markLabel));
    const QColor secondary = Colors::secondaryText(palette());
    switch (shown.mark) {
    case Mark::found:
        mark_->setPixmap(Icons::tinted("checkmark.circle.fill", markSide, found));
        break;
    case Mark::notChecked:
        mark_->setPixmap(Icons::tinted("questionmark.circle.fill", markSide, secondary));
        break;
    case Mark::notFound:
        mark_->setPixmap(Icons::tinted("xmark.circle.fill", markSide, secondary));
        break;
    case Mark::progress:
    case Mark::empty:
        // Without clearing, the icon of the previous answer would stay in the label.
        mark_->clear();
        break;
    }
}

// Asks the model again at the click instead of using the last presentation. Without a confirmed
// folder, or with onChoose unset, the click does nothing.
void RemoteFolderSheet::choose() {
    // The folder the computer confirmed, never the typed text.
    if (const auto chosen = model_->chosen(); chosen && onChoose)
        onChoose(*chosen);
}

// QDialog::reject is deliberately not called: it would hide the dialog and emit its finishing
// signals. While the sheet is still visible after this returns, Qt ignores the close event that
// led here.
void RemoteFolderSheet::reject() {
    if (onCancel)
        onCancel();
}

void RemoteFolderSheet::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    path_->setFocus();
}

} // namespace corvane::ui
