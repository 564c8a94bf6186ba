#pragma once

#include "model/TerminalTheme.h"
#include "model/ThemeID.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace corvane::ui {

class ThemeModel;
class ThemePreview;
class ColorWell;

// The settings window's Themes tab: the theme list with New, Duplicate and Delete, and for the
// selected theme the application's default theme controls, a preview, the contrast report and
// the editor. It keeps only the selected row; every change goes through the theme model.
class ThemeSettingsView : public QWidget {
public:
    explicit ThemeSettingsView(ThemeModel &themes, QWidget *parent = nullptr);

    // The theme the detail shows: the selected row's, else the library's first.
    std::optional<TerminalTheme> selected() const;
    void select(const std::optional<ThemeID> &theme);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeList();
    QWidget *makeDetail();
    QWidget *makeDefaultControls(QWidget *parent);
    QWidget *makeReport(QWidget *parent);
    QWidget *makeEditor(QWidget *parent);
    void render();
    void renderList();
    void renderDefaults();
    void renderEditor(const TerminalTheme &theme);
    // Writes one edit to a copy of the selected theme, read afresh; none for a built-in theme.
    void edit(const std::function<void(TerminalTheme &)> &change);

    QPointer<ThemeModel> themes_;
    std::optional<ThemeID> selection_;
    QListWidget *list_ = nullptr;
    QToolButton *duplicate_ = nullptr;
    QToolButton *delete_ = nullptr;
    QWidget *detail_ = nullptr;
    QLabel *nothingSelected_ = nullptr;
    QButtonGroup *mode_ = nullptr;
    QWidget *pairRow_ = nullptr;
    QWidget *fixedRow_ = nullptr;
    QComboBox *dark_ = nullptr;
    QComboBox *light_ = nullptr;
    QComboBox *fixed_ = nullptr;
    ThemePreview *preview_ = nullptr;
    std::array<QLabel *, 3> readingFigures_{};
    std::array<QWidget *, 3> readings_{};
    QPushButton *duplicateToEdit_ = nullptr;
    QLabel *builtInNote_ = nullptr;
    QLineEdit *name_ = nullptr;
    ColorWell *background_ = nullptr;
    ColorWell *text_ = nullptr;
    ColorWell *cursor_ = nullptr;
    ColorWell *selectionWell_ = nullptr;
    std::array<ColorWell *, TerminalTheme::ansiCount> palette_{};
};

} // namespace corvane::ui
