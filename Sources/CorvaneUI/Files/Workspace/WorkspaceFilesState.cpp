// The workspace's stored state: the value types' conveniences, the observed setters and the
// desktop's defaults of the hooks.
#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include "CorvaneUI/Platform/SystemOpener.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "model/Json.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace corvane::ui {

namespace {} // namespace

WorkspaceFiles::Hooks WorkspaceFiles::withDesktopDefaults(Hooks hooks) {
    if (!hooks.openExternally)
        hooks.openExternally = [](const std::filesystem::path &url) {
            return QDesktopServices::openUrl(
                QUrl::fromLocalFile(QString::fromStdString(url.string())));
        };
    if (!hooks.revealExternally)
        hooks.revealExternally = [](const std::filesystem::path &url) {
            return SystemOpener::reveal(url);
        };
    if (!hooks.copyToPasteboard)
        hooks.copyToPasteboard = [](const std::string &text) {
            if (QClipboard *clipboard = QGuiApplication::clipboard())
                clipboard->setText(QString::fromStdString(text));
        };
    return hooks;
}

void WorkspaceFiles::stateChanged() {
    Q_EMIT savedStateChanged();
}

bool WorkspaceFiles::showPanel(bool visible) {
    if (!assign(isPanelVisible_, visible, &WorkspaceFiles::isPanelVisibleChanged))
        return false;
    if (visible) {
        // Each showing is a use of the panel; a panel already shown was counted when it showed.
        Q_EMIT featureUsed(UsageWeek::Used{UsageWeek::Feature::files});
        showTree();
    } else
        putTreeAway();
    return true;
}

// A hidden panel watches nothing and has no selection; its tree is kept in `trees_`, so
// showing the panel again brings back the same tree with its expanded folders.
void WorkspaceFiles::putTreeAway() {
    if (tree_) {
        tree_->stopWatching();
        setTree(nullptr);
    }
    panelSelectionFolder_.reset();
    if (!panelSelectedFiles_.empty())
        setPanelSelectedFiles({});
}

// Whether the panel shows is part of the window's saved state.
void WorkspaceFiles::setPanelVisible(bool visible) {
    if (showPanel(visible))
        stateChanged();
}

double WorkspaceFiles::roomKept() const {
    return editorTabs_->frontEditor() && placement() == Placement::beside ? roomWithEditorBeside
                                                                          : roomForTheRest;
}

double WorkspaceFiles::panelWidth(double workspaceWidth) const {
    return std::min(panelWidth(), std::max(workspaceWidth - roomKept(), panelWidthRange.first));
}

void WorkspaceFiles::setPanelWidth(double width, double workspaceWidth) {
    // The workspace's cap first and the range after, so that a narrow window still stores 160.
    width = std::min(width, workspaceWidth - roomKept());
    width = std::clamp(width, panelWidthRange.first, panelWidthRange.second);
    if (assign(panelWidth_, width, &WorkspaceFiles::panelWidthChanged))
        stateChanged();
}

void WorkspaceFiles::setPlacement(Placement placement) {
    if (assign(placement_, placement, &WorkspaceFiles::placementChanged))
        stateChanged();
}

void WorkspaceFiles::setEditorFraction(double fraction) {
    fraction = std::clamp(fraction, fractionRange.first, fractionRange.second);
    if (std::abs(fraction - editorFraction_) <= 0.001)
        return;
    assign(editorFraction_, fraction, &WorkspaceFiles::editorFractionChanged);
    stateChanged();
}

void WorkspaceFiles::setTree(std::shared_ptr<FileTreeModel> tree) {
    assignAlways(tree_, std::move(tree), &WorkspaceFiles::treeChanged);
}

void WorkspaceFiles::setAlert(std::optional<Alert> alert) {
    assignAlways(alert_, std::move(alert), &WorkspaceFiles::alertChanged);
}

void WorkspaceFiles::requestReveal() {
    assign(revealRequest_, revealRequest_ + 1, &WorkspaceFiles::revealRequestChanged);
}

void WorkspaceFiles::revealFolder(const std::filesystem::path &folder) {
    folderToReveal_ = folder;
    assign(folderRevealRequest_, folderRevealRequest_ + 1, &WorkspaceFiles::folderRevealChanged);
}

void WorkspaceFiles::setWantsPanelFocus(bool wants) {
    assign(wantsPanelFocus_, wants, &WorkspaceFiles::wantsPanelFocusChanged);
}

void WorkspaceFiles::setPanelHasKeyboard(bool has) {
    assign(panelHasKeyboard_, has, &WorkspaceFiles::panelHasKeyboardChanged);
}

void WorkspaceFiles::setPanelSelectedFiles(std::vector<std::filesystem::path> files) {
    assign(panelSelectedFiles_, std::move(files), &WorkspaceFiles::panelSelectedFilesChanged);
}

} // namespace corvane::ui
