#pragma once

#include "CorvaneUI/Files/EditorTabPresentation.h"

#include <QIcon>
#include <QPoint>
#include <QString>
#include <QTabBar>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QMimeData;

namespace corvane::ui {

// The editor header's tab strip: each tab shows its file's icon and name and, in a small area
// beside them, the close button or the unsaved dot as the pointer and the tab's state say. Tabs
// reorder by dragging along the strip; dragged off it, a tab carries its file out. Main thread.
class EditorTabBar : public QTabBar {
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

    explicit EditorTabBar(QWidget *parent = nullptr);

    // Sets the tab's look; its close area follows the pointer from then on.
    void setLook(int index, const Look &look);
    // The tab under the pointer, -1 for none.
    int hoveredIndex() const { return hovered_; }
    // What the tab's close area shows now.
    EditorTabPresentation::CloseArea closeArea(int index) const;
    // The folder text the tab shows after its name, as drawn; empty for none.
    QString folderShown(int index) const;
    // The tab's close button, when it has one.
    QWidget *closeButton(int index) const;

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
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class CloseArea;
    CloseArea *area(int index) const;
    void refreshAreas();
    void dragOut(int index, QMouseEvent *event);
    // The files of this computer a drag carries; empty when it carries none.
    static std::vector<std::filesystem::path> localFiles(const QMimeData *data);
    void setDropTarget(int index);

    int hovered_ = -1;
    std::optional<QPoint> pressedAt_;
    int pressedIndex_ = -1;
    int dropTarget_ = -1;
};

} // namespace corvane::ui
