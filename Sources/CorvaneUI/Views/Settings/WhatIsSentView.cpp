/*
 * Shows a usage report in a scrolling dialog: first what goes with every check, then the weekly
 * details. fillReport() takes one preview from the updates model and lays it out as labels in two
 * grids, and a live update replaces the whole content when a value read during that work changes.
 * The models are held by guarded pointers; once either is gone, the last content stays as it is.
 * open() is the way to a dialog that disposes of itself.
 */
#include "CorvaneUI/Views/Settings/WhatIsSentView.h"

#include "CorvaneUI/App/Updates/AppUpdates.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Settings/SettingsPresentation.h"
#include "CorvaneUI/Usage/UsageCounters.h"
#include "CorvaneUI/Views/Settings/SettingsForm.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

namespace {

// Text in its transmitted form gets a fixed-width font and can be selected for copying; wrapping
// keeps a long request address inside the fixed dialog width.
QLabel *sentLabel(QWidget *parent, const std::string &text, bool dim) {
    QLabel *label = dim ? SettingsForm::secondary(parent, text) : SettingsForm::text(parent, text);
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

void addParameterRow(QGridLayout &grid, QWidget *parent, const UsageReport::Parameter &parameter) {
    // rowCount() is the next free row once the grid has entries: after the User-Agent and Request
    // rows the first parameter lands in row 2, or in row 1 when there is no request. An empty grid
    // already counts one row, so the weekly parameters start at row 1, below an empty row that
    // takes no height.
    const int row = grid.rowCount();
    grid.addWidget(SettingsForm::secondary(parent, parameter.displayKey), row, 0);
    grid.addWidget(SettingsForm::text(parent, parameter.displayValue), row, 1);
    grid.addWidget(
        sentLabel(parent, UsageSharingPresentation::sentForm(parameter.key, parameter.value), true),
        row, 2);
}

// The grid has no parent yet; adding it to a section's column gives it one.
QGridLayout *reportGrid() {
    auto *made = new QGridLayout;
    made->setHorizontalSpacing(14);
    made->setVerticalSpacing(5);
    made->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return made;
}

// The report's two sections, built from a fresh preview.
void fillReport(QWidget *content, AppUpdates &updates, UsageCounters &usage) {
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);
    QLabel *title = SettingsForm::heading(content, UsageSharingPresentation::title);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    title->setFont(font);
    column->addWidget(title);

    // The address, both parameter lists and the notes about them draw on this single preview, so
    // the rows match the request shown above them.
    const UsageReport report = updates.preview();
    auto *every = new QVBoxLayout;
    every->setSpacing(8);
    every->addWidget(SettingsForm::heading(content, UsageSharingPresentation::everyCheckHeading));
    QGridLayout *checks = reportGrid();
    checks->addWidget(SettingsForm::secondary(content, "User-Agent"), 0, 0);
    // These values span the second and third columns, which parameter rows use for the readable
    // value and the sent form.
    checks->addWidget(sentLabel(content, updates.userAgent(), false), 0, 1, 1, 2);
    if (const auto url = updates.everyCheckURL(report)) {
        checks->addWidget(SettingsForm::secondary(content, "Request"), 1, 0);
        checks->addWidget(sentLabel(content, "GET " + *url, false), 1, 1, 1, 2);
    }
    for (const auto &parameter : report.everyCheck)
        addParameterRow(*checks, content, parameter);
    every->addLayout(checks);
    const bool first = std::any_of(report.everyCheck.begin(), report.everyCheck.end(),
                                   [](const auto &parameter) { return parameter.key == "first"; });
    every->addWidget(SettingsForm::note(
        content, UsageSharingPresentation::everyCheckNote(updates.checksAutomatically(), first)));
    column->addLayout(every);

    auto *weekly = new QVBoxLayout;
    weekly->setSpacing(8);
    weekly->addWidget(SettingsForm::heading(content, UsageSharingPresentation::weeklyHeading));
    QGridLayout *details = reportGrid();
    // Absent details give an empty list: the section then keeps its heading and note but has no
    // rows. The loop keeps the temporary vector alive until it ends.
    for (const auto &parameter : report.details.value_or(std::vector<UsageReport::Parameter>{}))
        addParameterRow(*details, content, parameter);
    weekly->addLayout(details);
    weekly->addWidget(SettingsForm::note(
        content,
        UsageSharingPresentation::weeklyNote(usage.sharing(), updates.checksAutomatically())));
    column->addLayout(weekly);
    column->addStretch();
}

} // namespace

WhatIsSentView::WhatIsSentView(AppUpdates &updates, UsageCounters &usage, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("whatIsSent"));
    setWindowTitle(toQString(UsageSharingPresentation::title));
    setFixedWidth(540);
    setMinimumHeight(300);
    setMaximumHeight(620);
    resize(540, 620);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A permanent scroll bar keeps the text width the same for short and long reports, so labels
    // do not wrap anew when a bar appears.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(scroll);
    column->addWidget(SettingsForm::divider(this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Done"));
    buttons->setContentsMargins(12, 12, 12, 12);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    column->addWidget(buttons);

    // The report is taken afresh whenever a value it read changes.
    QPointer<AppUpdates> model(&updates);
    QPointer<UsageCounters> counters(&usage);
    LiveUpdate::bind(this, [scroll, model, counters] {
        if (!model || !counters)
            return;
        auto *content = new QWidget;
        // Filling happens inside the live update so that the values read there are the ones it
        // follows.
        fillReport(content, *model, *counters);
        // takeWidget() hands the old content back to the caller, hence the delete; on the first
        // run it returns null, which delete ignores.
        delete scroll->takeWidget();
        scroll->setWidget(content);
    });
}

WhatIsSentView *WhatIsSentView::open(AppUpdates &updates, UsageCounters &usage, QWidget *parent) {
    auto *sheet = new WhatIsSentView(updates, usage, parent);
    // The returned pointer is good only until the dialog closes.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // The qualified name is needed because the static open() of this class hides the one in
    // QDialog.
    sheet->QDialog::open();
    return sheet;
}

} // namespace corvane::ui
