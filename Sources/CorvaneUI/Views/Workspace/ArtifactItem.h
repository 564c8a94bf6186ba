#pragma once

#include "model/PublishedArtifact.h"

#include <QToolButton>

#include <string>
#include <vector>

class QLabel;
class QMenu;

namespace corvane {
class WallClock;
} // namespace corvane

namespace corvane::ui {

class WindowArtifacts;

// The status bar's list of the pages the session in front published: the newest by title behind
// a globe, "+N" for the others. One page opens on a click; several open a menu of them with a
// "Copy Link" submenu. The context menu opens or copies the newest. Nothing shows without pages.
class ArtifactItem : public QToolButton {
public:
    // Shows the front session's pages of `artifacts`, aged by `clock`.
    ArtifactItem(const WallClock &clock, WindowArtifacts &artifacts, QWidget *parent = nullptr);

    // "<title> — <published>" with a publication time, else the title.
    static std::string menuTitle(const SessionArtifact &artifact, Date now);
    static std::string help(const std::vector<SessionArtifact> &artifacts, Date now);
    static std::string accessibleLabel(const std::vector<SessionArtifact> &artifacts);

    QLabel *titleLabel() const { return title_; }
    QLabel *countLabel() const { return count_; }
    // The menu of several pages; none with one page.
    QMenu *pagesMenu() const { return pages_; }
    QMenu *newestMenu() const { return newest_; }

private:
    void render();
    void rebuildMenus(const std::vector<SessionArtifact> &artifacts);
    void openNewest();
    Date now() const;

    const WallClock &clock_;
    WindowArtifacts &artifacts_;
    QLabel *globe_;
    QLabel *title_;
    QLabel *count_;
    QMenu *pages_ = nullptr;
    QMenu *newest_;
};

} // namespace corvane::ui
