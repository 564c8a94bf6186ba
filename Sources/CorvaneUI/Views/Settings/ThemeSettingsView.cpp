/*
 * Builds the widgets for listing, choosing and editing terminal themes once, then refills them
 * from the theme model in render(). A click, pick or keystroke calls the model or changes
 * selection_, and render() reads the library again and writes it into the list, the default
 * pickers, the preview, the contrast figures and the editor. Because render() sets the same
 * widgets that report user input, the handlers either listen to signals sent for user actions or
 * have them blocked during a refill. The make functions must have set the child pointers before
 * render() runs.
 */
#include "CorvaneUI/Views/Settings/ThemeSettingsView.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Kit/ThemeColors.h"
#include "CorvaneUI/Settings/ThemeSettingsPresentation.h"
#include "CorvaneUI/Terminal/ThemeModel.h"
#include "CorvaneUI/Views/Settings/SettingsForm.h"
#include "CorvaneUI/Views/Settings/ThemePreview.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

using Presentation = ThemeSettingsPresentation::Reading;

// The row's swatch: the background with dots of ANSI white, red, green and blue.
QPixmap swatch(const TerminalTheme &theme, const QPalette &palette, qreal scale) {
    // The pixmap is allocated in device pixels and then told its ratio, so the drawing below stays
    // in a 34 by 20 logical space. At scale 2 it holds 68 by 40 pixels and still takes up 34 by 20
    // in the list.
    QPixmap pixmap(QSize(34, 20) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(0.5, 0.5, 33, 19), 3, 3);
    painter.fillPath(box, colorOf(theme.background));
    painter.setPen(QPen(Colors::separator(palette), 1));
    painter.drawPath(box);
    painter.setPen(Qt::NoPen);
    // Four dots of 4 with three gaps of 1.5 make 20.5, so the first dot starts at (34 - 20.5) / 2
    // = 6.75. A step of 5.5 is one dot and one gap, and the last dot ends at 27.25, leaving 6.75
    // on the right as well.
    const double width = 4 * 4 + 3 * 1.5;
    double x = (34 - width) / 2;
    for (int index : {7, 1, 2, 4}) {
        painter.setBrush(colorOf(theme.ansi[index]));
        painter.drawEllipse(QRectF(x, 8, 4, 4));
        x += 5.5;
    }
    return pixmap;
}

QColor inkOf(Presentation::Ink ink) {
    switch (ink) {
    case Presentation::Ink::green:
        return QColor(0x34, 0xC7, 0x59);
    case Presentation::Ink::orange:
        return SettingsForm::orange();
    case Presentation::Ink::red:
        break;
    }
    return QColor(0xFF, 0x3B, 0x30);
}

// Refills a picker and marks the theme whose id is shown. The visible text is the name and the
// item data is the raw id, which pickedId() reads back, so two themes with the same name stay
// distinct. Signals are blocked because clearing and refilling move the current index.
void fillPicker(QComboBox *picker, const std::vector<TerminalTheme> &themes, const ThemeID &shown) {
    const QSignalBlocker blocker(picker);
    picker->clear();
    // Stays -1 when no theme has the shown id, and the picker then has no current entry. Otherwise
    // count(), read before addItem(), is the index the new entry is about to get: 2 when two
    // entries are already in.
    int current = -1;
    for (const auto &theme : themes) {
        if (theme.id == shown)
            current = picker->count();
        picker->addItem(toQString(theme.name), toQString(theme.id.rawValue()));
    }
    picker->setCurrentIndex(current);
}

std::optional<ThemeID> pickedId(QComboBox *picker, int index) {
    if (index < 0)
        return std::nullopt;
    return ThemeID(picker->itemData(index).toString().toStdString());
}

QLabel *captionOf(QWidget *parent, const char *text) {
    return SettingsForm::caption(parent, text);
}

} // namespace

ThemeSettingsView::ThemeSettingsView(ThemeModel &themes, QWidget *parent)
    : QWidget(parent), themes_(&themes) {
    // The list and the details grow with the settings window.
    setMinimumSize(760, 560);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *listColumn = new QVBoxLayout;
    listColumn->setContentsMargins(20, 20, 0, 20);
    listColumn->addWidget(makeList());
    row->addLayout(listColumn);
    row->addWidget(makeDetail(), 1);
    // Bound last, because render() uses the widgets that makeList() and makeDetail() create
    // without checking them for null.
    LiveUpdate::bind(this, [this] { render(); });
}

// Looks the theme up in the library on each call and returns it by value, so edit() can change its
// copy without touching the library. Empty once the model is gone.
std::optional<TerminalTheme> ThemeSettingsView::selected() const {
    if (!themes_)
        return std::nullopt;
    return ThemeSettingsPresentation::selected(themes_->library(), selection_);
}

void ThemeSettingsView::select(const std::optional<ThemeID> &theme) {
    selection_ = theme;
    render();
}

void ThemeSettingsView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The theme in use now is selected when the tab comes into view with nothing selected.
    if (!selection_ && themes_)
        select(themes_->appTheme().id);
}

QWidget *ThemeSettingsView::makeList() {
    auto *pane = new QFrame(this);
    pane->setObjectName(QStringLiteral("themeList"));
    pane->setFixedWidth(200);
    pane->setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    list_ = new QListWidget(pane);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setIconSize(QSize(34, 20));
    column->addWidget(list_);
    column->addWidget(SettingsForm::divider(pane));
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 4, 4, 4);
    bar->setSpacing(0);
    auto button = [&](const char *symbol, const char *help) {
        auto *made = new QToolButton(pane);
        made->setIcon(Icons::named(symbol));
        made->setAutoRaise(true);
        made->setFixedSize(24, 20);
        made->setToolTip(toQString(help));
        bar->addWidget(made);
        return made;
    };
    QToolButton *add = button("plus", ThemeSettingsPresentation::newHelp);
    duplicate_ = button("plus.square.on.square", ThemeSettingsPresentation::duplicateHelp);
    delete_ = button("minus", ThemeSettingsPresentation::deleteHelp);
    bar->addStretch();
    column->addLayout(bar);

    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (!item || item->data(Qt::UserRole).isNull())
            return;
        // The id is copied out before render(), because renderList() clears the list and deletes
        // the item this points to.
        selection_ = ThemeID(item->data(Qt::UserRole).toString().toStdString());
        render();
    });
    connect(add, &QToolButton::clicked, this, [this] {
        if (themes_)
            select(themes_->newTheme().id);
    });
    connect(duplicate_, &QToolButton::clicked, this, [this] {
        if (const auto theme = selected(); theme && themes_)
            select(themes_->duplicate(*theme).id);
    });
    // Checks canDelete() again for the theme selected at the click, so the button's enabled state
    // is not the only guard. After the delete the selection moves to the first theme left, or to
    // none when the list is empty; otherwise selection_ would go on naming the deleted theme.
    connect(delete_, &QToolButton::clicked, this, [this] {
        const auto theme = selected();
        if (!themes_ || !ThemeSettingsPresentation::canDelete(theme))
            return;
        themes_->deleteTheme(theme->id);
        const auto all = themes_->allThemes();
        select(all.empty() ? std::nullopt : std::optional(all.front().id));
    });
    return pane;
}

// Puts the notice and the scroll area in one column, and render() shows exactly one of them. The
// parts inside get their theme values from render(), not here.
QWidget *ThemeSettingsView::makeDetail() {
    auto *holder = new QWidget(this);
    auto *stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    nothingSelected_ = new QLabel(QStringLiteral("No Theme Selected"), holder);
    nothingSelected_->setAlignment(Qt::AlignCenter);
    stack->addWidget(nothingSelected_);
    auto *scroll = new QScrollArea(holder);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    stack->addWidget(scroll);
    detail_ = scroll;
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(18);
    column->addWidget(makeDefaultControls(content));
    column->addWidget(SettingsForm::divider(content));
    preview_ = new ThemePreview(content);
    column->addWidget(preview_);
    column->addWidget(makeReport(content));
    column->addWidget(SettingsForm::divider(content));
    column->addWidget(makeEditor(content));
    column->addStretch();
    scroll->setWidget(content);
    return holder;
}

QWidget *ThemeSettingsView::makeDefaultControls(QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(SettingsForm::heading(box, "Default Theme"));
    mode_ = new QButtonGroup(box);
    auto *follows = new QRadioButton(QStringLiteral("Match the system appearance"), box);
    auto *one = new QRadioButton(QStringLiteral("One theme, always"), box);
    // The button ids carry the meaning: 1 follows the system, 0 is one fixed theme. The idClicked
    // handler and renderDefaults() use the same two numbers, so they must change together.
    mode_->addButton(follows, 1);
    mode_->addButton(one, 0);
    column->addWidget(follows);
    column->addWidget(one);

    // The combo box starts as a child of box, but adding it to line, the layout installed on row,
    // makes it a child of row, so hiding the row hides the picker with it.
    auto picker = [box](QWidget *row, QHBoxLayout *line, const char *title) {
        line->addWidget(new QLabel(toQString(title), row));
        auto *combo = new QComboBox(box);
        combo->setMaximumWidth(260);
        line->addWidget(combo);
        return combo;
    };
    pairRow_ = new QWidget(box);
    auto *pair = new QHBoxLayout(pairRow_);
    pair->setContentsMargins(18, 0, 0, 0);
    pair->setSpacing(16);
    dark_ = picker(pairRow_, pair, "Dark");
    light_ = picker(pairRow_, pair, "Light");
    pair->addStretch();
    column->addWidget(pairRow_);
    fixedRow_ = new QWidget(box);
    auto *single = new QHBoxLayout(fixedRow_);
    single->setContentsMargins(18, 0, 0, 0);
    fixed_ = picker(fixedRow_, single, "Theme");
    single->addStretch();
    column->addWidget(fixedRow_);
    column->addWidget(
        captionOf(box, "A project or a single session can override this from its menu in the "
                       "sidebar."));

    // idClicked comes from a user's click and not from setChecked(), so rendering the mode does
    // not write it back. switched() gets the theme in use now along with the new mode.
    connect(mode_, &QButtonGroup::idClicked, this, [this](int id) {
        if (themes_)
            themes_->setAppChoice(
                ThemeSettingsPresentation::switched(id == 1, themes_->appTheme()));
    });
    // activated is sent for a choice made by the user and not for setCurrentIndex(). pickedDark()
    // gets the current choice along with the new id and may return nothing, in which case the
    // model is left as it is.
    connect(dark_, &QComboBox::activated, this, [this](int index) {
        const auto id = pickedId(dark_, index);
        if (!themes_ || !id)
            return;
        if (auto choice = ThemeSettingsPresentation::pickedDark(themes_->library().appChoice, *id))
            themes_->setAppChoice(*choice);
    });
    connect(light_, &QComboBox::activated, this, [this](int index) {
        const auto id = pickedId(light_, index);
        if (!themes_ || !id)
            return;
        if (auto choice = ThemeSettingsPresentation::pickedLight(themes_->library().appChoice, *id))
            themes_->setAppChoice(*choice);
    });
    connect(fixed_, &QComboBox::activated, this, [this](int index) {
        if (const auto id = pickedId(fixed_, index); themes_ && id)
            themes_->setAppChoice(ThemeChoice::fixed(*id));
    });
    return box;
}

// Makes one column per reading and leaves the figures blank. Position is the link: the titles here
// and the readings from ThemeSettingsPresentation::contrast() must keep the same order, with no
// more than three readings, since render() uses the reading's position as the index into both
// arrays.
QWidget *ThemeSettingsView::makeReport(QWidget *parent) {
    auto *report = new QWidget(parent);
    report->setObjectName(QStringLiteral("contrastReport"));
    auto *row = new QHBoxLayout(report);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    const char *titles[] = {"Text", "Hints", "Faint"};
    for (int index = 0; index < 3; ++index) {
        auto *reading = new QWidget(report);
        auto *column = new QVBoxLayout(reading);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(captionOf(reading, titles[index]));
        readingFigures_[index] = SettingsForm::text(reading);
        QFont font = readingFigures_[index]->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        font.setStyleHint(QFont::Monospace);
        readingFigures_[index]->setFont(font);
        column->addWidget(readingFigures_[index]);
        readings_[index] = reading;
        row->addWidget(reading);
    }
    row->addStretch();
    return report;
}

QWidget *ThemeSettingsView::makeEditor(QWidget *parent) {
    auto *editor = new QWidget(parent);
    editor->setObjectName(QStringLiteral("themeEditor"));
    auto *column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *header = new QHBoxLayout;
    header->addWidget(SettingsForm::heading(editor, "Colors"));
    header->addStretch();
    duplicateToEdit_ = new QPushButton(QStringLiteral("Duplicate to Edit"), editor);
    header->addWidget(duplicateToEdit_);
    column->addLayout(header);
    builtInNote_ = captionOf(editor, ThemeSettingsPresentation::builtInNote);
    column->addWidget(builtInNote_);

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Name"), editor));
    name_ = new QLineEdit(editor);
    name_->setMaximumWidth(260);
    nameRow->addWidget(name_);
    nameRow->addStretch();
    column->addLayout(nameRow);

    // A well takes two grid columns, one for itself and one for its title. The left pair uses 0
    // and 1 and the right pair 3 and 4; column 2 is the 28-wide gap between them and column 5
    // takes the spare width.
    auto well = [editor](QGridLayout *grid, int row, int col, const char *title) {
        auto *made = new ColorWell(editor);
        grid->addWidget(made, row, col);
        grid->addWidget(new QLabel(toQString(title), editor), row, col + 1);
        return made;
    };
    auto *wells = new QGridLayout;
    wells->setHorizontalSpacing(8);
    wells->setVerticalSpacing(8);
    background_ = well(wells, 0, 0, "Background");
    text_ = well(wells, 1, 0, "Text");
    wells->setColumnMinimumWidth(2, 28);
    cursor_ = well(wells, 0, 3, "Cursor");
    selectionWell_ = well(wells, 1, 3, "Selection");
    wells->setColumnStretch(5, 1);
    column->addLayout(wells);

    auto *palette = new QVBoxLayout;
    palette->setSpacing(6);
    palette->addWidget(SettingsForm::heading(editor, "Palette"));
    palette->addWidget(captionOf(editor, ThemeSettingsPresentation::paletteNote));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    grid->addWidget(captionOf(editor, "Normal"), 0, 0);
    grid->addWidget(captionOf(editor, "Bright"), 1, 0);
    const char *names[] = {"blk", "red", "grn", "yel", "blu", "mag", "cyn", "wht"};
    for (int index = 0; index < 16; ++index) {
        auto *made = new ColorWell(editor);
        palette_[index] = made;
        // The sixteen colours fill two rows of eight, one column to the right of the row captions.
        // Index 10 gives row 10 / 8 = 1 and column 1 + 10 % 8 = 3, below index 2 and above the
        // label "grn".
        grid->addWidget(made, index / 8, 1 + index % 8, Qt::AlignCenter);
    }
    for (int index = 0; index < 8; ++index) {
        auto *label = new QLabel(toQString(names[index]), editor);
        QFont font = label->font();
        font.setPointSizeF(9);
        label->setFont(font);
        label->setAlignment(Qt::AlignCenter);
        QPalette shade = label->palette();
        shade.setColor(QPalette::WindowText, Colors::secondaryText(editor->palette()));
        label->setPalette(shade);
        grid->addWidget(label, 2, 1 + index);
    }
    grid->setColumnStretch(9, 1);
    palette->addLayout(grid);
    column->addLayout(palette);

    connect(duplicateToEdit_, &QPushButton::clicked, this, [this] {
        if (const auto theme = selected(); theme && themes_)
            select(themes_->duplicate(*theme).id);
    });
    // textEdited is sent for typing and not for setText(), so renderEditor() can put a name in the
    // field without saving it again.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString &text) {
        edit([name = text.toStdString()](TerminalTheme &theme) { theme.name = name; });
    });
    background_->onPick = [this](const ThemeColor &color) {
        edit([color](TerminalTheme &theme) { theme.background = color; });
    };
    text_->onPick = [this](const ThemeColor &color) {
        edit([color](TerminalTheme &theme) { theme.foreground = color; });
    };
    cursor_->onPick = [this](const ThemeColor &color) {
        edit([color](TerminalTheme &theme) { theme.cursor = color; });
    };
    selectionWell_->onPick = [this](const ThemeColor &color) {
        edit([color](TerminalTheme &theme) { theme.selectionBackground = color; });
    };
    for (int index = 0; index < 16; ++index)
        palette_[index]->onPick = [this, index](const ThemeColor &color) {
            edit([color, index](TerminalTheme &theme) { theme.ansi[index] = color; });
        };
    return editor;
}

// Lets change alter the copy from selected() and saves it whole, so a caller sets one field and
// the others keep their current library values. A missing model, a missing theme or a built-in
// theme ends it before change runs.
void ThemeSettingsView::edit(const std::function<void(TerminalTheme &)> &change) {
    auto theme = selected();
    if (!themes_ || !theme || theme->isBuiltIn())
        return;
    change(*theme);
    themes_->save(*theme);
}

// The list and the default controls are refreshed before the test for a theme, because they must
// be current even when none is selected. The early return below skips only the preview, the
// figures and the editor.
void ThemeSettingsView::render() {
    if (!themes_)
        return;
    renderList();
    renderDefaults();
    const auto theme = selected();
    const bool has = theme.has_value();
    nothingSelected_->setVisible(!has);
    detail_->setVisible(has);
    duplicate_->setEnabled(has);
    delete_->setEnabled(ThemeSettingsPresentation::canDelete(theme));
    if (!theme)
        return;
    preview_->setTheme(*theme);
    const auto readings = ThemeSettingsPresentation::contrast(*theme);
    for (std::size_t index = 0; index < readings.size(); ++index) {
        const auto &reading = readings[index];
        QLabel *figure = readingFigures_[index];
        figure->setTextFormat(Qt::RichText);
        const QColor ink = inkOf(reading.ink);
        const QString mark = reading.symbol == "checkmark.circle.fill" ? QStringLiteral("●✓")
                             : reading.symbol == "checkmark.circle"    ? QStringLiteral("○✓")
                                                                       : QStringLiteral("▲");
        // The three-argument arg() fills all places in one pass, so a percent sign in the figure
        // is not taken for a place marker. For green ink name() gives #34c759, and only the mark
        // is coloured; the figure keeps the label's own text colour.
        figure->setText(QStringLiteral("<span style=\"color:%1\">%2</span> %3")
                            .arg(ink.name(), mark, toQString(reading.figure)));
        readings_[index]->setToolTip(toQString(reading.tooltip));
    }
    renderEditor(*theme);
}

// Rebuilds the rows from scratch. Signals are blocked because clear() and setCurrentItem() change
// the current item, which would run the handler from makeList() and call render() again from
// within itself.
void ThemeSettingsView::renderList() {
    const QSignalBlocker blocker(list_);
    list_->clear();
    for (const auto &section : ThemeSettingsPresentation::sections(themes_->library())) {
        auto *header = new QListWidgetItem(toQString(section.title), list_);
        // With no flags the heading cannot be selected. It also gets no UserRole data, which is
        // how the handler in makeList() tells a heading from a theme.
        header->setFlags(Qt::NoItemFlags);
        QFont font = list_->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.85);
        header->setFont(font);
        // Room above the heading, so that it does not touch the list's edge or the row above.
        header->setSizeHint(QSize(0, QFontMetrics(font).height() + 10));
        header->setTextAlignment(Qt::AlignLeft | Qt::AlignBottom);
        for (const auto &theme : section.themes) {
            // The same picture for a selected row: the style would tint it with the selection's
            // colour, and the swatch is there to show the theme's own.
            const QPixmap picture = swatch(theme, palette(), devicePixelRatioF());
            QIcon icon(picture);
            icon.addPixmap(picture, QIcon::Selected);
            auto *item = new QListWidgetItem(icon, toQString(theme.name), list_);
            item->setData(Qt::UserRole, toQString(theme.id.rawValue()));
            // Puts the row mark back, since clear() dropped it. No row is marked when selection_
            // is empty or names a theme that is not listed.
            if (selection_ && *selection_ == theme.id)
                list_->setCurrentItem(item);
        }
    }
}

// All three pickers are filled whichever row is visible, so the hidden one has its entries ready
// when the mode changes. themes_ is used without a test here, because render() has already checked
// it.
void ThemeSettingsView::renderDefaults() {
    const ThemeLibrary &library = themes_->library();
    const ThemeChoice &choice = library.appChoice;
    const bool follows = ThemeSettingsPresentation::followsSystem(choice);
    {
        const QSignalBlocker blocker(mode_);
        mode_->button(follows ? 1 : 0)->setChecked(true);
    }
    pairRow_->setVisible(follows);
    fixedRow_->setVisible(!follows);
    const auto all = library.all();
    fillPicker(dark_, all, ThemeSettingsPresentation::systemDark(choice));
    fillPicker(light_, all, ThemeSettingsPresentation::systemLight(choice));
    fillPicker(fixed_, all, ThemeSettingsPresentation::fixedChoice(choice, themes_->appTheme()));
}

// A built-in theme shows its values in disabled controls, with the note and the duplicate button
// as the way to a copy that can be edited.
void ThemeSettingsView::renderEditor(const TerminalTheme &theme) {
    const bool builtIn = theme.isBuiltIn();
    duplicateToEdit_->setVisible(builtIn);
    builtInNote_->setVisible(builtIn);
    const QString name = toQString(theme.name);
    // setText() moves the caret to the end and clears the undo history. Typing saves the name,
    // which then comes back here, so without this test a letter typed after "So" in "Solar" would
    // send the caret to the end of the word.
    if (name_->text() != name)
        name_->setText(name);
    name_->setEnabled(!builtIn);
    background_->setColor(theme.background);
    text_->setColor(theme.foreground);
    // cursor is optional: a theme without one shows its text colour in this well, and a pick then
    // stores a cursor colour of its own.
    cursor_->setColor(theme.cursor.value_or(theme.foreground));
    selectionWell_->setColor(theme.selection());
    for (ColorWell *well : {background_, text_, cursor_, selectionWell_})
        well->setEnabled(!builtIn);
    for (int index = 0; index < 16; ++index) {
        palette_[index]->setColor(theme.ansi[index]);
        palette_[index]->setEnabled(!builtIn);
        palette_[index]->setToolTip(
            toQString(ThemeSettingsPresentation::ansiTooltip(index, theme.ansi[index])));
    }
}

} // namespace corvane::ui
