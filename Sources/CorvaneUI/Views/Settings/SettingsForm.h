#pragma once

#include <string>

class QColor;
class QFormLayout;
class QFrame;
class QLabel;
class QWidget;

// The pieces every settings tab is built from, so that the tabs read alike: explanation
// sentences, warnings, dividers and headings.
namespace corvane::ui::SettingsForm {

// A whole sentence under a control: the callout size, the secondary colour, wrapped.
QLabel *note(QWidget *parent, const std::string &text = {});
// A text in the callout size and the primary colour, wrapped.
QLabel *callout(QWidget *parent, const std::string &text = {});
// The smaller caption size in the secondary colour, wrapped.
QLabel *caption(QWidget *parent, const std::string &text = {});
// A text on one line in the secondary colour, at `scale` times the body size.
QLabel *secondary(QWidget *parent, const std::string &text, double scale = 1.0);
// A caption with a warning triangle before it, in the warning colour.
QLabel *warning(QWidget *parent, const std::string &text = {});
void setWarning(QLabel *label, const std::string &text);
QLabel *heading(QWidget *parent, const std::string &text);
QFrame *divider(QWidget *parent);
// A divider across a column with `space` points between it and the rows above and below it,
// in a column that puts `spacing` between its rows itself.
QWidget *divider(QWidget *parent, int space, int spacing);
// A divider standing between two parts of a row; `height` 0 for the row's whole height.
QFrame *verticalDivider(QWidget *parent, int height = 0);
// The platform's orange, for warnings the Parts draw in it.
QColor orange();
// A plain text shown verbatim.
QLabel *text(QWidget *parent, const std::string &text = {});

} // namespace corvane::ui::SettingsForm
