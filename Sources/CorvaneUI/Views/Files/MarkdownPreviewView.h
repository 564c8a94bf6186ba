#pragma once

#include "CorvaneUI/Files/Editor/EditorPalette.h"
#include "CorvaneUI/Files/Preview/MarkdownPreviewText.h"
#include "CorvaneUI/Files/Preview/PreviewFill.h"
#include "CorvaneUI/Files/Preview/PreviewImageWatch.h"
#include "CorvaneUI/Kit/AsyncQueue.h"
#include "CorvaneUI/Kit/MainTask.h"

#include "CorvaneCore/Files/MarkdownPreview.h"
#include "CorvaneCore/Files/MarkdownPreviewImages.h"

#include "model/FileStat.h"
#include "model/Uuid.h"

#include <QCoro/QCoroTask>
#include <QTextBrowser>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace corvane::ui {

class EditorBuffer;
class FileServices;

// The rendered, read-only form of one Markdown buffer, shown in place of its editor for a tab
// that previews. It follows the buffer: an edit rebuilds after a short pause, a new text size
// restyles at once; parsing and reading pictures run off the main thread. The same source line
// stays at the top across rebuilds, and the line at the top is reported as the person scrolls.
//
// It loads nothing by itself: links are not followed by the browser (a "#" link scrolls to its
// heading, any other goes to `onLink`), and `loadResource` serves only the pictures the build
// added to the document from the view's own cache.
class MarkdownPreviewView : public QTextBrowser {
    Q_OBJECT

public:
    // The pause between an edit and the rebuild it causes.
    static constexpr int renderPause = 150;
    // Copying a table frame costs in proportion to the text already copied: a document with
    // more of them (tables too wide to be laid as rows) is handed over whole instead.
    static constexpr int fillTableLimit = 256;

    MarkdownPreviewView(std::shared_ptr<EditorBuffer> buffer, Background *background,
                        FileServices *services, std::optional<int> startLine,
                        QWidget *parent = nullptr);
    ~MarkdownPreviewView() override;

    const std::shared_ptr<EditorBuffer> &buffer() const { return buffer_; }
    void setPalette(const EditorPalette &palette);

    // The 1-based source line now at the top; none before the first build.
    std::optional<int> topLine() const;
    // Puts the line of a location of the shown text at the top, without reporting a scroll.
    void scrollToLocation(int location);
    // Scrolls to the heading an anchor names, whatever its case and percent escapes, and reports
    // the new top line as the person's scrolling; beeps when the preview has no such heading (an
    // empty anchor does nothing). False when nothing was scrolled to.
    bool showAnchor(const std::string &anchor);
    // The shown text's marks and anchors; none before the first build or for a long text.
    const MarkdownPreviewText::Output *output() const {
        return output_.document ? &output_ : nullptr;
    }
    // Whether a build is under way, waiting for its pause or still being filled in.
    bool isRendering() const {
        return rendering_ || restyling_ || pause_.isActive() || isFilling();
    }
    // Whether the shown document is still being filled in from the built one.
    bool isFilling() const { return fill_ != nullptr; }
    // Whether the first build was shown (or came to nothing): before, the preview is blank.
    bool hasShownFirstBuild() const { return shownFirstBuild_; }
    // Fills in the rest at once, for what needs the whole text (the find bar).
    void finishFill();
    // Pictures of a file on another computer are watched there between builds.
    const PreviewImageWatch &imageWatch() const { return imageWatch_; }
    // A picture's source to the size of the picture shown for it.
    std::map<std::string, QSize> shownImages() const;

    std::function<void(int line)> onScrolled;
    // A clicked link that is not a "#" anchor; may answer an anchor to scroll to.
    std::function<std::optional<std::string>(const std::string &link)> onLink;
    std::function<void()> onEscape;
    std::function<void()> onFocused;
    // Once, when the first build was shown or came to nothing.
    std::function<void()> onFirstBuildShown;
    // The system beep; tests listen to it.
    std::function<void()> beep;
    // The main thread's share of each frame while a long document is filled in; zero copies one
    // smallest slice a turn.
    std::chrono::nanoseconds fillBudget = std::chrono::milliseconds(8);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Kept {
        FileStamp stamp;
        QImage image;
    };
    using Cache = std::map<std::string, Kept>;
    struct Built {
        std::optional<core::MarkdownPreview> preview;
        core::MarkdownPreviewImages::Files files;
        std::map<std::string, QImage> decoded;
        std::set<std::string> answered;
        // Filled by typeset(): the next picture cache and the text built with it.
        Cache cache;
        std::optional<MarkdownPreviewText::Output> output;
    };

    void render(bool immediately);
    QCoro::Task<> build(Token token, int revision);
    static Built parse(std::string text, std::optional<std::string> folder,
                       core::MarkdownPreviewImages::Known known);
    static Cache kept(const Cache &cache, const Built &built, bool local);
    // Off the main thread: the picture cache and the rich text of a build, the text's document
    // handed over to the main thread. Building the text of a long document takes a while.
    static void typeset(Built &built, MarkdownPreviewText style, const Cache &cache, bool local);
    MarkdownPreviewText style() const;
    // Builds the kept preview's text again in the current style (in the background when there
    // is one) and shows it.
    void draw(bool keepingPlace);
    QCoro::Task<> restyle(Token token, MarkdownPreviewText styled, bool keepingPlace);
    void present(MarkdownPreviewText::Output built, const MarkdownPreviewText &styled,
                 bool keepingPlace);
    // Deleting a long document takes a good part of a frame: one that is no longer shown is
    // deleted in the background, handed over a frame after the swap that replaced it.
    void discard(std::unique_ptr<QTextDocument> document);
    // A turn of the fill timer: one replaced document handed over, then a slice in what is left.
    void fillStep();
    void fillSlice(std::chrono::nanoseconds budget);
    // Makes sure a jump to a location is not undone or cut short by the fill.
    void reach(int location);
    // The scroll position that puts a location's line at the top.
    int locationTop(int location) const;
    void scrolled();
    // Puts the start line at the top, or a jump the person made while it waited for its turn.
    void placeStart(int line);
    // Records the top line once the text is placed, and scrolling is reported from then on
    // when `tracking`. The owner hears of the line only once the person has scrolled this
    // preview: a rebuild then tells where the place kept for them landed.
    void settle(bool tracking);
    // The head tints (under the text) or the rules (over it) of the tables laid as rows that
    // an area of the viewport shows.
    void paintGrids(const QRect &area, bool heads);
    void followLink(const QUrl &url);
    core::MarkdownPreviewImages::Known stamps() const;
    void watchImages(const core::MarkdownPreview &preview, const std::string &folder,
                     const std::shared_ptr<core::ProjectFileSystem> &fileSystem);
    QCoro::Task<> followImages(Token token, AsyncQueue<ProjectFileEvent> queue);
    void refreshImages();
    QCoro::Task<> refresh(Token token, int revision);
    void refreshImagesChanged(int since);
    void firstBuildShown();

    std::shared_ptr<EditorBuffer> buffer_;
    Background *background_;
    FileServices *services_;
    EditorPalette palette_;
    std::optional<EditorPalette> painted_;
    // Shared with a restyle under way in the background.
    std::shared_ptr<const core::MarkdownPreview> preview_;
    Cache imageCache_;
    MarkdownPreviewText::Output output_;
    std::unique_ptr<QTextDocument> shown_;
    int renderedRevision_ = -1;
    double renderedSize_ = 0;
    double renderedWidth_ = 0;
    std::optional<int> pendingLine_;
    bool tracksScrolling_ = false;
    std::optional<int> lastReportedLine_;
    bool personScrolled_ = false;
    // The start line is placed a turn after its text; a jump meanwhile is placed instead.
    bool startPending_ = false;
    std::optional<int> jumpedTo_;
    bool rendering_ = false;
    bool shownFirstBuild_ = false;
    bool shownOnce_ = false;
    QTimer pause_;
    TaskSlot renderSlot_{this};
    bool restyling_ = false;
    TaskSlot restyleSlot_{this};
    PreviewImageWatch imageWatch_;
    std::shared_ptr<void> imageFeed_;
    TaskSlot imageWatchSlot_{this};
    TaskSlot imageRefresh_{this};
    // Replaced documents still to be handed over for deletion, oldest first.
    std::vector<std::unique_ptr<QTextDocument>> discarded_;
    PreviewFill::Clock::time_point discardFrom_;
    // Declared last: the fill copies from `output_` into `shown_`, so it goes before them.
    std::unique_ptr<PreviewFill> fill_;
    QTimer fillTimer_;
    // Run once the fill has passed `placeAt_`: the kept or wanted place, then the selection.
    std::function<void()> place_;
    int placeAt_ = 0;
    // Whether scrolling is reported once the place is taken.
    bool placeTracks_ = false;
};

} // namespace corvane::ui
