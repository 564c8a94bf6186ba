#pragma once

#include "CorvaneUI/Files/Editor/EditorTabPresentation.h"

#include "model/TerminalTheme.h"

#include <QIcon>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QTabBar>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QMimeData;
class QPainter;
class QStyleOptionTab;

namespace corvane::ui {

// The editor header's tabs, at the width of all of them in the strip that scrolls them
// (`EditorTabStrip`): each tab shows its file's icon and name and, in a small area beside them,
// the close button or the unsaved dot as the pointer and the tab's state say. Tabs reorder by
// dragging along the strip; dragged off it, a tab carries its file out. The bar
// paints its tabs itself (a rounded background, the front one highlighted in the editor
// theme's accent) through a style of its own, so that a tab being dragged looks the same.
// Assistive technology sees each tab with its label, the selected state on the front tab and
// the actions "Press" (select) and "Close". Main thread.
class EditorTabBar : public QTabBar {
    Q_OBJECT
public:
    // What one tab shows.
    struct Look {
        QString name;
        // Where the file lies, when another tab's file has the same name; empty otherwise.
        QString folder;
        QIcon icon;
        QString help;
        QString accessibleName;
        bool isFront = false;
        bool isDirty = false;
    };

    static constexpr int iconSide = 14;
    // The widest a tab's name is drawn.
    static constexpr int nameWidth = 170;
    // The widest the folder after a shared name is drawn.
    static constexpr int folderWidth = 110;
    // Inside a tab's background: padding before the icon, after the close area and above and
    // below; the gap between icon, name and folder, and before the close area.
    static constexpr int leadingPadding = 7;
    static constexpr int trailingPadding = 3;
    static constexpr int verticalPadding = 2;
    static constexpr int labelSpacing = 5;
    static constexpr int closeSpacing = 3;
    // Between two tabs' backgrounds, and before the first and after the last.
    static constexpr int tabSpacing = 4;
    static constexpr int stripPadding = 5;
    static constexpr int stripHeight = 26;
    static constexpr double cornerRadius = 5;
    static constexpr int dropBorder = 2;
    // The background of a tab not in front: the text colour, faint.
    static constexpr double plainFillOpacity = 0.1;

    explicit EditorTabBar(QWidget *parent = nullptr);
    ~EditorTabBar() override;

    // The editor theme, whose accent highlights the front tab.
    void setTheme(const TerminalTheme &theme);

    // Sets the tab's look; its close area follows the pointer from then on.
    void setLook(int index, const Look &look);
    // Whether the tab was set to be the front tab of its group.
    bool isFront(int index) const;
    // The tab's name as given, before it was cut to fit.
    QString name(int index) const;
    // Where the tab's rounded background lies in the bar, given the tab's rectangle.
    QRectF background(int index, const QRect &tab) const;
    QRectF background(int index) const { return background(index, tabRect(index)); }
    // Selects the tab as a click does (what assistive technology's "Press" does).
    void press(int index);

    // The close button of a tab was clicked.
    std::function<void(int index)> onClose;
    // What a tab dragged off the strip carries; none keeps it in the strip.
    std::function<QMimeData *(int index)> dragData;
    // Whether files may be dropped on the tabs now, and the files of this computer dropped on a
    // tab; unset, no drop is taken.
    std::function<bool()> takesFiles;
    std::function<void(int index, std::vector<std::filesystem::path> files)> onDropFiles;
    // The tab that files are being dragged over, -1 for none: it is framed in the accent colour.
    int dropTarget() const { return dropTarget_; }

    // The pointer came over a tab or left them all (also what hover events do).
    void hover(const QPoint &at);
    void unhover();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void tabLayoutChange() override;
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    class CloseArea;
    class Style;
    class Accessible;
    friend class Style;
    CloseArea *area(int index) const;
    void refreshAreas();
    void dragOut(int index, QMouseEvent *event);
    // The files of this computer a drag carries; empty when it carries none.
    static std::vector<std::filesystem::path> localFiles(const QMimeData *data);
    void setDropTarget(int index);
    // The height of a tab's row of icon and texts.
    int rowHeight() const;
    // Where the close area lies in a tab whose background is given.
    QRect closeAreaRect(int index, const QRectF &background) const;
    QRect textRect(int index, const QRectF &background) const;
    void paintTab(QPainter &painter, const QStyleOptionTab &tab) const;

    Style *style_;
    TerminalTheme theme_;
    int hovered_ = -1;
    std::optional<QPoint> pressedAt_;
    int pressedIndex_ = -1;
    int dropTarget_ = -1;
};

} // namespace corvane::ui
