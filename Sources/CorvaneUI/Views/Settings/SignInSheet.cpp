/*
 * Runs ssh in a terminal inside a dialog and closes the dialog once the model reports a sign-in.
 * The constructor builds the widgets and the model but starts nothing; the first show starts the
 * model and fetches the terminal's view from the registry. From then on render turns the model's
 * state into the spinner, the status line and, on success, a queued accept. Closing goes through
 * done, which stops the model, and the end of the terminal makes the registry discard the view
 * under the same execution id.
 */
#include "CorvaneUI/Views/Settings/SignInSheet.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Machines/SignInModel.h"
#include "CorvaneUI/Views/Common/BusySpinner.h"
#include "CorvaneUI/Views/Settings/SettingsForm.h"
#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"
#include "CorvaneUI/Views/Terminal/TerminalViewRegistry.h"

#include "CorvaneCore/System/StandaloneTerminal.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

constexpr qreal terminalCornerRadius = 6;

// Lies over the terminal area and rounds it: the corners outside the rounded rectangle take the
// sheet's own ground and the edge a faint outline, over whatever the terminal draws. Clicks and
// keys pass through to the terminal.
class RoundedEdge : public QWidget {
public:
    // The overlay is a child of the area but in no layout, so it watches the area's resizes to
    // keep covering it.
    explicit RoundedEdge(QWidget *area) : QWidget(area) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        area->installEventFilter(this);
        setGeometry(area->rect());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // False lets the area handle the event as well.
        return false;
    }

    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in, so that the 1 wide outline fills whole pixels: an edge at 0.5 is drawn
        // from 0 to 1.
        const QRectF edge = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath inside;
        inside.addRoundedRect(edge, terminalCornerRadius, terminalCornerRadius);
        QPainterPath whole;
        whole.addRect(QRectF(rect()));
        // Taking the rounded shape out of the full rectangle leaves just the corners and a thin
        // rim, so the terminal stays visible in the middle.
        painter.fillPath(whole.subtracted(inside), window()->palette().color(QPalette::Window));
        painter.setPen(QPen(Colors::quaternaryText(palette()), 1));
        painter.drawPath(inside);
    }
};

} // namespace

SignInSheet::SignInSheet(core::SignInCommand command, TerminalViewRegistry &terminals,
                         std::filesystem::path home, Sleeper &sleeper, QWidget *parent)
    : QDialog(parent), terminals_(&terminals),
      model_(new SignInModel(std::move(command), std::move(home), sleeper, this)) {
    setObjectName(QStringLiteral("signIn"));
    setWindowTitle(QStringLiteral("Sign In"));
    setFixedWidth(640);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    column->addWidget(SettingsForm::heading(this, "Sign In"));
    column->addWidget(SettingsForm::note(
        this, "Answer ssh here: a passphrase, a password, a new host key or a touch of your key. "
              "Corvane never sees or keeps what you type."));
    area_ = new QWidget(this);
    area_->setMinimumHeight(260);
    area_->setAutoFillBackground(true);
    area_->setBackgroundRole(QPalette::Base);
    auto *areaLayout = new QVBoxLayout(area_);
    // One pixel is left free around the terminal, where the outline runs.
    areaLayout->setContentsMargins(1, 1, 1, 1);
    edge_ = new RoundedEdge(area_);
    column->addWidget(area_, 1);
    auto *bottom = new QHBoxLayout;
    busy_ = new BusySpinner(QStringLiteral("Waiting for ssh…"), this);
    status_ = SettingsForm::caption(this);
    status_->setWordWrap(false);
    bottom->addWidget(busy_);
    bottom->addSpacing(6);
    bottom->addWidget(status_);
    bottom->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    bottom->addWidget(cancel);
    column->addLayout(bottom);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The callback holds a guarded pointer and the id, not the sheet, so it does nothing when the
    // registry is already gone.
    QPointer<TerminalViewRegistry> registry = terminals_;
    const ExecutionID execution = model_->execution();
    model_->onTerminalEnded = [registry, execution] {
        if (registry)
            registry->discard(execution);
    };
    // Bound last, because render uses the model, the spinner and the status line.
    LiveUpdate::bind(this, [this] { render(); });
}

// Covers a sheet deleted without being closed. After an ordinary close this is the second call to
// stop.
SignInSheet::~SignInSheet() {
    model_->stop();
}

void SignInSheet::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown. The exchange sets the flag and returns its
    // old value, so ssh is started on the first one alone.
    if (std::exchange(started_, true))
        return;
    // The terminal is asked for after the start. If there is none, the area stays empty and the
    // status line has to tell why.
    model_->start();
    if (model_->terminal() && terminals_) {
        CorvaneTerminalView *view =
            terminals_->view(model_->execution(), model_->terminal(), std::nullopt, false);
        if (auto *widget = qobject_cast<QWidget *>(view)) {
            area_->layout()->addWidget(widget);
            widget->show();
            // A widget newly put in the area lies above its older siblings, so the edge has to be
            // lifted over the terminal again.
            edge_->raise();
            // The person can type the answer to ssh without clicking first.
            widget->setFocus();
        }
    }
}

void SignInSheet::done(int result) {
    // ssh ends with the sheet, however it closes.
    model_->stop();
    QDialog::done(result);
}

void SignInSheet::render() {
    using Kind = SignInModel::State::Kind;
    const auto &state = model_->state();
    busy_->setVisible(state.kind == Kind::starting || state.kind == Kind::running);
    QPalette palette = status_->palette();
    switch (state.kind) {
    case Kind::starting:
    case Kind::running:
        status_->setText(QStringLiteral("Waiting for ssh…"));
        palette.setColor(QPalette::WindowText, this->palette().color(QPalette::PlaceholderText));
        break;
    case Kind::signedIn:
        status_->setText(QStringLiteral("✔ Signed in."));
        palette.setColor(QPalette::WindowText, QColor(0x34, 0xC7, 0x59));
        break;
    case Kind::ended:
        status_->setText(QStringLiteral("⚠ ssh ended without signing in. What it said is above."));
        palette.setColor(QPalette::WindowText, SettingsForm::orange());
        break;
    case Kind::failed:
        status_->setText(QStringLiteral("⚠ ssh could not be started: ") + toQString(state.reason));
        palette.setColor(QPalette::WindowText, SettingsForm::orange());
        break;
    }
    // The palette changed above is a copy and shows once it is set back on the label.
    status_->setPalette(palette);
    // Queued, so the sheet closes after this update has returned and not in the middle of it. The
    // call is dropped if the sheet is destroyed first. A hidden sheet is not accepted.
    if (state.kind == Kind::signedIn && isVisible())
        QMetaObject::invokeMethod(
            this, [this] { accept(); }, Qt::QueuedConnection);
}

} // namespace corvane::ui
