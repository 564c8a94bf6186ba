#pragma once

#include "CorvaneUI/Views/Common/FloatingCard.h"

#include <QIcon>
#include <QWidget>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace corvane::ui {

class BusySpinner;
class WindowMachines;
class WorkspaceFiles;
class FileResultRow;

// The Open File finder: a card near the top of the window over a faint scrim, with the query
// field, the ranked files (the matched characters in bold), a loading or empty line and the
// listing's notice. It shows while the workspace says the finder is up; every edit goes to the
// workspace's finder model at once, and every choice back to the workspace.
class OpenFileView final : public FloatingCard {
public:
    // Puts the finder over `host` (the window's content), following the workspace. The finder
    // is that of `files`; a folder on another computer is named by `machines`.
    OpenFileView(QWidget &host, WorkspaceFiles &files, const WindowMachines &machines);

    QLineEdit *field() const { return field_; }
    QLabel *emptyLine() const { return empty_; }
    QLabel *notice() const { return notice_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void scrimClicked() override;

private:
    void build() override;
    void renderVisibility() override;
    void renderRows() override;
    void renderChrome() override;
    void renderSelection() override;
    bool fieldKey(const QKeyEvent &event);
    void takeKeyboard(int round);
    std::optional<std::string> machineName() const;

    WorkspaceFiles &files_;
    const WindowMachines &machines_;
    QLineEdit *field_ = nullptr;
    BusySpinner *busy_ = nullptr;
    QScrollArea *list_ = nullptr;
    QWidget *rowsBox_ = nullptr;
    QVBoxLayout *rowsLayout_ = nullptr;
    std::vector<FileResultRow *> rows_;
    QLabel *empty_ = nullptr;
    QWidget *noticeLine_ = nullptr;
    QLabel *notice_ = nullptr;
    bool wasVisible_ = false;
    int seenFocusRequest_ = -1;
    int seenSelection_ = -1;
};

// One file of the finder: its icon, its name, a dot when it has unsaved changes, and its folder,
// cut at its start when too long; the matched characters bold.
class FileResultRow final : public QWidget {
    Q_OBJECT
public:
    FileResultRow(std::string path, std::vector<std::size_t> matched, bool isSelected,
                  bool isUnsaved, QWidget *parent);

    const std::string &path() const { return path_; }
    bool isSelected() const { return selected_; }
    bool isUnsaved() const { return unsaved_; }
    // The folder as drawn at the row's present width, "…" first when it was cut.
    QString shownFolder() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(const std::string &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Glyph {
        QString text;
        bool bold = false;
    };
    std::vector<Glyph> glyphs(const std::string &text, std::size_t offset) const;
    int width(const std::vector<Glyph> &glyphs) const;
    std::vector<Glyph> elidedFolder(int room) const;
    int folderRoom() const;

    std::string path_;
    std::vector<std::size_t> matched_;
    bool selected_;
    bool unsaved_;
    std::vector<Glyph> name_;
    std::vector<Glyph> folder_;
    QIcon icon_;
};

} // namespace corvane::ui
