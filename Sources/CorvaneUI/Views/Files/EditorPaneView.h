#pragma once

#include "CorvaneUI/Files/Editor/EditorBannerPresentation.h"
#include "CorvaneUI/Platform/Announcer.h"

#include "model/Uuid.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QStackedLayout;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace corvane::ui {

class Background;
class FrontFiles;
class MachinesModel;
class WindowMachines;
class CompareSheet;
class EditorBannerView;
class EditorTabBar;
class EditorTabStrip;
class EditorBuffer;
class GoToLineField;
class MarkdownPreviewView;
class EditorTextView;
class FileCardView;
class FindBar;
class WorkspaceFiles;

// The editor beside or below the terminal: a header with the root's editor tabs and the
// placement button (the Go to Line field over it while it shows), a divider, the banner of the
// front text tab, the find bar, and the front tab's content
// (a spinner while it loads, the failure, the card, or its text view). The text views of recent
// tabs are kept, so that switching tabs keeps each one's cursor and scroll position; a page let
// go hands its place to the workspace.
class EditorPaneView : public QWidget {
public:
    // The window's parts the pane reads and hands gestures to: its files, the badges of its
    // computers, and the front files' theme.
    struct Facets {
        WorkspaceFiles &files;
        const WindowMachines &machines;
        const FrontFiles &frontFiles;
    };
    // What the pane reads besides the facets: the announcer (none: the window's accessibility
    // announcer), the background pool the preview and the comparison read on, and the
    // computers, whose home folders shorten the tabs' paths. The pool and the computers outlive
    // the window.
    struct Services {
        Announcer announce{};
        Background *background = nullptr;
        const MachinesModel *machines = nullptr;
    };
    EditorPaneView(const Facets &facets, Services services, QWidget *parent = nullptr);
    ~EditorPaneView() override;

    static constexpr std::size_t keptPages = 6;
    // The header's height; the divider follows it.
    static constexpr int headerHeight = 26;

    // The text view of the front tab; none while it shows no text.
    EditorTextView *frontText() const;
    EditorTabBar *tabBar() const { return tabBar_; }
    // The preview of the front tab while it shows one.
    MarkdownPreviewView *frontPreview() const;
    EditorBannerView *banner() const { return banner_; }
    // Whether the front tab's file is still being read, or its preview built for the first
    // time: the pane would show the waiting page or a blank preview.
    bool isFilling() const;
    // Each time the pane may have stopped filling.
    std::function<void()> onFilled;

private:
    void makeLayout();
    void followTabBar();
    void showTabMenu(const QPoint &at);
    void followPages();
    void render();
    void renderShown();
    void renderTabs();
    void renderBanner(EditorBuffer *buffer);
    void bannerAction(EditorBannerPresentation::Action action);
    void renderRequests();
    // Gives the front page the keyboard while the workspace asks for it. The request can come
    // before the page is made (a file still being read): the page takes it once it shows.
    void takeAskedKeyboard(QWidget &front);
    EditorTextView *page(const Uuid &tab, const std::shared_ptr<EditorBuffer> &buffer);
    void dropPage(const Uuid &tab);
    void letGo(const Uuid &tab);
    MarkdownPreviewView *preview(const Uuid &tab, const std::shared_ptr<EditorBuffer> &buffer);
    void dropPreview();
    void renderGoToLine();
    void renderCompare();
    void tellIfFilled();

    Services services_;
    const WindowMachines &machines_;
    const FrontFiles &frontFiles_;
    WorkspaceFiles &files_;
    // The window model may go before its window's views.
    QPointer<WorkspaceFiles> filesAlive_;
    QVBoxLayout *column_;
    EditorTabBar *tabBar_;
    EditorTabStrip *tabStrip_;
    // The front tab last brought into view.
    std::optional<Uuid> revealedFront_;
    QToolButton *placement_;
    QToolButton *previewButton_;
    QWidget *header_;
    GoToLineField *goToLine_;
    QPointer<MarkdownPreviewView> preview_;
    Uuid previewTab_;
    QPointer<CompareSheet> compare_;
    FileCardView *card_ = nullptr;
    bool goToLineShown_ = false;
    int goToLineFocusDone_ = 0;
    EditorBannerView *banner_;
    // The buffer whose banner shows, for its buttons.
    std::weak_ptr<EditorBuffer> bannerBuffer_;
    FindBar *findBar_;
    QStackedLayout *content_;
    QWidget *failure_;
    QLabel *message_;
    QLabel *reason_;
    QWidget *loading_;
    struct Page {
        EditorTextView *view;
        std::shared_ptr<EditorBuffer> buffer;
    };
    std::map<Uuid, Page> pages_;
    // Most recently shown first.
    std::vector<Uuid> order_;
    std::vector<Uuid> shownTabs_;
    int findSerialDone_ = 0;
    int lineSerialDone_ = 0;
};

} // namespace corvane::ui
