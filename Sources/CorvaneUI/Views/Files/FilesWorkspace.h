#pragma once

#include "CorvaneUI/Files/Workspace/WorkspacePlacement.h"

#include <QWidget>

#include <functional>

class QSplitter;
class QVBoxLayout;

namespace corvane::ui {

class EditorSplit;

// The session's page of the workspace: the file panel (while shown) with its handle, beside a
// column of the terminal content over the editor's split, and the footer at the column's foot,
// as wide as the column. The panel reaches down beside the footer.
class FilesWorkspace : public QWidget {
public:
    // The editor's minimum width beside the terminal, and the share a double-click on its
    // handle gives back below it.
    static constexpr int editorMinimumWidth = 280;
    static constexpr double editorResetFraction = 0.45;

    // `terminal` is what the editor stands below or beside (the session and its shells); the
    // workspace takes it over.
    explicit FilesWorkspace(QWidget *terminal, QWidget *parent = nullptr);

    // The strip under the column, after a divider; the workspace takes it over.
    void setFooter(QWidget *footer);

    // The editor beside or below the terminal content, taking its share of the split. The
    // workspace takes the pane over.
    void setEditorPane(QWidget *pane);
    void showEditorPane(bool shown, WorkspacePlacement placement, double fraction);
    EditorSplit *editorSplit() const { return editorSplit_; }

    // The file panel, left of the column; shown at the width `widthIn` gives for the
    // workspace's width (infinite before its first layout), asked again as that changes.
    void setFilePanel(QWidget *panel);
    void showFilePanel(bool shown, std::function<double(double workspaceWidth)> widthIn);
    QWidget *filePanel() const { return filePanel_; }
    QSplitter *panelSplit() const { return panelSplit_; }
    // A drag of the panel's handle: the width asked for and the workspace's width.
    std::function<void(double width, double workspaceWidth)> onFilePanelWidthChanged;
    // A double-click on the panel's handle.
    std::function<void()> onFilePanelWidthReset;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyPanelWidth();

    QSplitter *panelSplit_;
    QWidget *column_;
    QVBoxLayout *columnLayout_;
    EditorSplit *editorSplit_;
    QWidget *filePanel_ = nullptr;
    std::function<double(double)> panelWidthIn_;
};

} // namespace corvane::ui
