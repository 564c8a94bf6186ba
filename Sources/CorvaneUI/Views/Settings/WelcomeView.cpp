/*
 * Draws the welcome page from a content value and hosts it either as a pane laid over the
 * workspace or inside a window-modal dialog. A live update collects the inputs, makes the content
 * and rebuilds the whole page only when it differs from what is shown. Clicks go through act() to
 * the window's parts or the services; nothing here edits the page directly, since a changed model
 * brings the next render. The two attach functions add a second live update each, which decides
 * only whether the pane or dialog is visible.
 */
#include "CorvaneUI/Views/Settings/WelcomeView.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Views/Common/BusySpinner.h"
#include "CorvaneUI/Views/Common/LineFirstLabel.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"
#include "CorvaneUI/WindowModel/WelcomePane.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowOverview.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

namespace {

using Content = WelcomeContent;
using WelcomeAction = WelcomeContent::Button::Action;

constexpr int columnWidth = 540;
constexpr int welcomeSheetWidth = 620;

// The accent tint leaves the switch and takes the palette's highlight colour, so it follows the
// desktop theme while the other two stay fixed.
QColor tintColour(Content::Tint tint, const QPalette &palette) {
    switch (tint) {
    case Content::Tint::teal:
        return QColor(0x30, 0xB0, 0xC7);
    case Content::Tint::orange:
        return QColor(0xFF, 0x95, 0x00);
    case Content::Tint::accent:
        break;
    }
    return palette.color(QPalette::Highlight);
}

// Sizes are steps from the given font, so the page scales with the user's setting, with 7 points
// as the floor: 9 with a step of -1.5 gives 7.5, but 8 would give 6.5 and is raised to 7.
QFont welcomeFont(QFont font, double by, bool bold = false) {
    font.setPointSizeF(std::max(7.0, font.pointSizeF() + by));
    if (bold)
        font.setWeight(QFont::DemiBold);
    return font;
}

QLabel *wrapping(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The facets are copied, but their reference members still point at the window's own objects,
// which must therefore outlive this view.
WelcomeView::WelcomeView(const Facets &facets, Services services, bool isSheet, QWidget *parent)
    : QScrollArea(parent), facets_(facets), services_(std::move(services)), isSheet_(isSheet) {
    setObjectName(isSheet ? QStringLiteral("welcomeSheet") : QStringLiteral("welcomePane"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LiveUpdate::bind(this, [this] { render(); });
}

// Scans once from left to right and copies what forms no complete code span or link as escaped
// text. Each piece taken from the input is escaped on its own, so only the tags written here act
// as markup: "`a<b`" becomes "<code>a&lt;b</code>".
QString WelcomeView::richText(const std::string &markdown) {
    const QString text = toQString(markdown);
    QString html;
    qsizetype at = 0;
    while (at < text.size()) {
        const QChar c = text[at];
        if (c == u'`') {
            const qsizetype end = text.indexOf(u'`', at + 1);
            // indexOf() gives -1 for a backtick without a partner, which fails this test and lets
            // the backtick through as an ordinary character.
            if (end > at) {
                html += QStringLiteral("<code>") + text.mid(at + 1, end - at - 1).toHtmlEscaped() +
                        QStringLiteral("</code>");
                at = end + 1;
                continue;
            }
        } else if (c == u'[') {
            const qsizetype close = text.indexOf(QStringLiteral("]("), at + 1);
            const qsizetype end = close > at ? text.indexOf(u')', close + 2) : -1;
            // Both failures end here: without "](" both positions are -1, and without ")" end is
            // -1 and below close. For "[a](b)" close is 2 and end is 5, so the address is the one
            // character at 4, the label the one at 1, and scanning goes on at 6.
            if (end > close) {
                const QString address = text.mid(close + 2, end - close - 2);
                html += QStringLiteral("<a href=\"") + address.toHtmlEscaped() +
                        QStringLiteral("\">") + text.mid(at + 1, close - at - 1).toHtmlEscaped() +
                        QStringLiteral("</a>");
                at = end + 1;
                continue;
            }
        }
        html += QString(c).toHtmlEscaped();
        ++at;
    }
    return html;
}

// Gathers what the presentation does not hold. The sheet leaves continueName unset, and a missing
// machines model counts as having no machines.
WelcomeContent::Inputs WelcomeView::inputs() const {
    Content::Inputs made;
    made.isSheet = isSheet_;
    made.sidebarVisible = facets_.layout.sidebarVisible();
    made.sessionsOutlive = facets_.welcomePane.welcomeSessionsOutliveTheApp();
    // Only the pane offers to resume; finding the session walks the list.
    if (!isSheet_)
        if (const auto target = facets_.welcomePane.welcomeContinueTarget())
            made.continueName = target->displayName();
    const MachinesModel *machines = services_.machines;
    made.knowsMachines = machines && machines->hasMachines();
    return made;
}

void WelcomeView::render() {
    Content content = Content::make(facets_.welcomePane.welcomePresentation(), inputs());
    // A model change that leaves the content equal stops here, which keeps the scroll position,
    // focus and any selected text. On the first run shown_ is empty and equals no content, so the
    // page is built.
    if (shown_ == content)
        return;
    build(content);
    shown_ = std::move(content);
}

// Makes a complete new page and swaps it in at the end. column_ has to be set before the helper
// methods run, because they parent their widgets to it.
void WelcomeView::build(const WelcomeContent &content) {
    auto *page = new QWidget;
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(40, 32, 40, 32);
    column_ = new QWidget(page);
    column_->setMaximumWidth(columnWidth);
    outer->addStretch(1);
    // The stretch of 100 against 1 on either side gives the column nearly all the width until it
    // reaches its maximum; the rest is then shared by the sides. A page 800 wide has 720 inside
    // its margins, leaving about 90 on each side of the 540.
    outer->addWidget(column_, 100);
    outer->addStretch(1);
    auto *stack = new QVBoxLayout(column_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(28);
    // Together with the stretch at the end of the stack, this centres the content vertically when
    // the page is shorter than the view.
    stack->addStretch(1);

    stack->addLayout(header(content));

    if (!content.rows.empty()) {
        auto *rows = new QVBoxLayout;
        rows->setSpacing(18);
        for (const Content::Row &row : content.rows) {
            rows->addLayout(rowLine(row));
        }
        stack->addLayout(rows);
    }

    if (!content.buttons.empty()) {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        buttons->addStretch(1);
        for (const Content::Button &spec : content.buttons) {
            auto *button = new QPushButton(toQString(spec.title), column_);
            button->setDefault(spec.prominent);
            if (spec.tooltip)
                button->setToolTip(toQString(*spec.tooltip));
            // The action is captured by value because spec refers into the content being built
            // from, which does not stay in place after build() returns.
            connect(button, &QPushButton::clicked, this,
                    [this, action = spec.action] { act(action); });
            buttons->addWidget(button);
        }
        buttons->addStretch(1);
        stack->addLayout(buttons);
    }

    if (content.agentsLine) {
        auto *agents = new QLabel(toQString(*content.agentsLine), column_);
        agents->setObjectName(QStringLiteral("welcomeAgents"));
        agents->setFont(welcomeFont(font(), -1.5));
        agents->setForegroundRole(QPalette::PlaceholderText);
        agents->setAlignment(Qt::AlignCenter);
        stack->addWidget(agents);
    }

    for (const Content::Note &note : content.notes) {
        stack->addLayout(noteLine(note));
    }

    if (content.showsDone) {
        auto *done = new QPushButton(QStringLiteral("Done"), column_);
        done->setObjectName(QStringLiteral("welcomeDone"));
        // As the dialog's default button, this is pressed by Return.
        done->setDefault(true);
        done->setAutoDefault(true);
        connect(done, &QPushButton::clicked, this, [this] { act(WelcomeAction::done); });
        stack->addWidget(done, 0, Qt::AlignHCenter);
    }
    stack->addStretch(1);
    // The scroll area takes ownership of the page and deletes the previous one, along with its
    // labels, buttons and their connections.
    setWidget(page);
}

// Returns a layout without a parent, as rowLine() and noteLine() do; the caller must add it to the
// stack, which then owns it. The widgets in it already belong to column_.
QVBoxLayout *WelcomeView::header(const WelcomeContent &content) {
    auto *header = new QVBoxLayout;
    header->setSpacing(10);
    auto *icon = new QLabel(column_);
    const QIcon appIcon = QApplication::windowIcon();
    // An application without a window icon gets the terminal symbol, so the space is not left
    // blank.
    icon->setPixmap((appIcon.isNull() ? Icons::named("terminal") : appIcon).pixmap(72, 72));
    icon->setAlignment(Qt::AlignCenter);
    header->addWidget(icon);
    auto *title = new QLabel(toQString(content.title), column_);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    title->setFont(welcomeFont(font(), 8, true));
    title->setAlignment(Qt::AlignCenter);
    header->addWidget(title);
    auto *subtitleRow = new QHBoxLayout;
    subtitleRow->setSpacing(8);
    subtitleRow->addStretch(1);
    if (content.showsSpinner)
        subtitleRow->addWidget(new BusySpinner(toQString(content.subtitle), column_));
    auto *subtitle = new LineFirstLabel(toQString(content.subtitle), column_);
    subtitle->setObjectName(QStringLiteral("welcomeSubtitle"));
    subtitle->setFont(welcomeFont(font(), 3));
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitleRow->addWidget(subtitle);
    subtitleRow->addStretch(1);
    header->addLayout(subtitleRow);
    return header;
}

QHBoxLayout *WelcomeView::rowLine(const WelcomeContent::Row &row) {
    auto *line = new QHBoxLayout;
    line->setSpacing(14);
    auto *symbol = new QLabel(column_);
    symbol->setFixedWidth(32);
    symbol->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    symbol->setPixmap(Icons::tinted(row.symbol, 24, tintColour(row.tint, palette())));
    line->addWidget(symbol, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *rowTitle = new QLabel(toQString(row.title), column_);
    rowTitle->setFont(welcomeFont(font(), 0, true));
    texts->addWidget(rowTitle);
    auto *text = wrapping(richText(row.text), column_);
    text->setTextFormat(Qt::RichText);
    text->setForegroundRole(QPalette::PlaceholderText);
    // With external opening off, the label emits linkActivated() instead of opening the address
    // itself, and the click reaches the openLink service. Where that service is absent, the click
    // does nothing.
    text->setOpenExternalLinks(false);
    connect(text, &QLabel::linkActivated, this, [this](const QString &link) {
        if (services_.openLink)
            services_.openLink(toStdString(link));
    });
    texts->addWidget(text);
    if (row.detail) {
        auto *detail = wrapping(toQString(*row.detail), column_);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        detail->setFont(welcomeFont(font(), -0.5));
        detail->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(detail);
    }
    // The stretch gives the texts all the width beside the fixed 32 of the symbol, so the wrapped
    // lines of different rows start at the same edge.
    line->addLayout(texts, 1);
    return line;
}

QHBoxLayout *WelcomeView::noteLine(const WelcomeContent::Note &note) {
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    auto *symbol = new QLabel(column_);
    symbol->setPixmap(Icons::tinted(note.symbol, 14, palette().color(QPalette::PlaceholderText)));
    line->addWidget(symbol, 0, Qt::AlignTop);
    auto *text = wrapping(toQString(note.text), column_);
    text->setFont(welcomeFont(font(), -1.5));
    text->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(text, 1);
    return line;
}

void WelcomeView::act(WelcomeAction action) {
    switch (action) {
    case WelcomeAction::resume:
        // The target is looked up again at the click, as the session named when the page was drawn
        // may be gone by then; with no target nothing is resumed.
        if (const auto target = facets_.welcomePane.welcomeContinueTarget())
            facets_.resuming.resume(*target, std::nullopt);
        break;
    case WelcomeAction::newSession:
        facets_.showNewSession();
        break;
    case WelcomeAction::openSettings:
        if (services_.showSettings)
            services_.showSettings("");
        break;
    case WelcomeAction::done:
        // This only clears the flag. The live update made in attachSheet() sees the change and
        // closes the dialog.
        facets_.welcomePane.setWelcomeSheetVisible(false);
        break;
    }
}

// The pane is in no layout, so it copies the workspace's size whenever that changes; attachPane()
// installs the filter for this. Events must still reach the base class, which watches the page
// widget through the same filter to keep its scroll bars right.
bool WelcomeView::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize && watched == parentWidget())
        setGeometry(parentWidget()->rect());
    return QScrollArea::eventFilter(watched, event);
}

WelcomeView *WelcomeView::attachPane(QWidget &workspace, const Facets &facets,
                                     const Services &services) {
    // The initial geometry is set by hand because the filter reports only later resizes.
    auto *pane = new WelcomeView(facets, services, false, &workspace);
    pane->setAutoFillBackground(true);
    pane->setGeometry(workspace.rect());
    workspace.installEventFilter(pane);
    QPointer<WelcomeView> guarded(pane);
    LiveUpdate::bind(pane, [guarded, &facets = pane->facets_] {
        if (!guarded)
            return;
        // The pane stands where neither a session nor the overview is shown.
        const bool shown = facets.welcomePane.welcomePane() == WelcomePane::Pane::welcome &&
                           !facets.tabs.openSession() && !facets.overview.isShowingOverview();
        // Raising comes with showing, since siblings added to the workspace later would otherwise
        // lie over the pane.
        guarded->setVisible(shown);
        if (shown)
            guarded->raise();
    });
    return pane;
}

void WelcomeView::attachSheet(QWidget &window, const Facets &facets, const Services &services) {
    // One dialog is made per window and reused: closing hides it, and the next request opens it
    // again with the same view inside.
    auto *sheet = new QDialog(&window);
    sheet->setObjectName(QStringLiteral("welcomeSheetDialog"));
    sheet->setWindowTitle(QStringLiteral("Welcome to Corvane"));
    sheet->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // Any way of closing it only puts the sheet away; the welcome itself goes on.
    QObject::connect(sheet, &QDialog::finished, sheet,
                     [&welcome = facets.welcomePane] { welcome.setWelcomeSheetVisible(false); });
    QPointer<QDialog> guarded(sheet);
    QPointer<QWidget> owner(&window);
    // Facets and services are copied because this closure runs again long after attachSheet() has
    // returned.
    LiveUpdate::bind(sheet, [guarded, owner, facets, services, layout] {
        if (!guarded || !owner)
            return;
        const bool wanted = facets.welcomePane.welcomeSheetVisible();
        // Comparing the wish with the present visibility keeps a repeated run from opening an open
        // dialog or closing a closed one.
        if (wanted && !guarded->isVisible()) {
            // Made when first wanted: a page made with the window would be laid out again at
            // every change of the list while nobody sees it.
            if (!guarded->findChild<WelcomeView *>(QString(), Qt::FindDirectChildrenOnly))
                layout->addWidget(new WelcomeView(facets, services, true, guarded));
            const int measured = owner->height();
            // The dialog stays 60 below the window's height, within 300 to 680: a window of 600
            // gives 540, one of 320 gives 300 and one of 1000 gives 680. A height of zero takes
            // the upper limit.
            const int height = measured > 0 ? std::clamp(measured - 60, 300, 680) : 680;
            guarded->resize(welcomeSheetWidth, height);
            guarded->open();
        } else if (!wanted && guarded->isVisible()) {
            guarded->close();
        }
    });
}

} // namespace corvane::ui
