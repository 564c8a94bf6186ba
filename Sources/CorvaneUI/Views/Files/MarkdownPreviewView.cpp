#include "CorvaneUI/Views/Files/MarkdownPreviewView.h"

#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Machines/StreamFeed.h"
#include "CorvaneUI/Views/Files/EditorColours.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"

#include "model/Log.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QThread>
#include <QThreadPool>

#include <cmath>
#include <utility>

namespace corvane::ui {

namespace {

// The editor's keyboard mark: the preview holds the keyboard for the editor as its text does.
constexpr const char *previewEditorMark = "corvaneEditorText";

// PNG, JPEG, GIF, SVG and WebP; any other format (or bytes that decode as none) is no picture and
// shows the placeholder. Safe off the main thread.
QImage decodedPicture(const Bytes &data) {
    QByteArray bytes(reinterpret_cast<const char *>(data.data()),
                     static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    static const QSet<QByteArray> shown{"png", "jpeg", "jpg", "gif", "svg", "svgz", "webp"};
    if (!shown.contains(format))
        return {};
    buffer.seek(0);
    QImageReader reader(&buffer, format);
    return reader.read();
}

} // namespace

MarkdownPreviewView::MarkdownPreviewView(std::shared_ptr<EditorBuffer> buffer,
                                         Background *background, FileServices *services,
                                         std::optional<int> startLine, QWidget *parent)
    : QTextBrowser(parent), buffer_(std::move(buffer)), background_(background),
      services_(services), pendingLine_(startLine) {
    beep = [] { QApplication::beep(); };
    setProperty(previewEditorMark, true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    // The margins beside the text are the preview's ground too, not the window's.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setAccessibleName("Markdown preview");
    pause_.setSingleShot(true);
    pause_.setInterval(renderPause);
    connect(&pause_, &QTimer::timeout, this, [this] { render(true); });
    // Every turn of the event loop while filling; painting and input run between the steps.
    fillTimer_.setInterval(0);
    connect(&fillTimer_, &QTimer::timeout, this, &MarkdownPreviewView::fillStep);
    connect(this, &QTextBrowser::anchorClicked, this, &MarkdownPreviewView::followLink);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MarkdownPreviewView::scrolled);
    // A text change builds after the pause; a new text size restyles at once.
    connect(buffer_.get(), &EditorBuffer::textChanged, this, [this] { render(false); });
    connect(buffer_.get(), &EditorBuffer::textFontChanged, this, [this] { render(true); });
    render(true);
}

MarkdownPreviewView::~MarkdownPreviewView() {
    // The browser must not keep a document that goes before it.
    fillTimer_.stop();
    fill_.reset();
    setDocument(nullptr);
}

QVariant MarkdownPreviewView::loadResource(int type, const QUrl &name) {
    // Every picture the preview shows was decoded into its cache by the build; nothing else is
    // ever loaded, whatever a link or an image source names.
    if (type == QTextDocument::ImageResource)
        if (auto found = output_.resources.find(name.toString()); found != output_.resources.end())
            return found->second;
    return {};
}

void MarkdownPreviewView::setPalette(const EditorPalette &palette) {
    if (painted_ == palette)
        return;
    painted_ = palette;
    palette_ = palette;
    QTextBrowser::setPalette(EditorColours::palette(palette, QTextBrowser::palette()));
    if (preview_)
        draw(true);
}

MarkdownPreviewText MarkdownPreviewView::style() const {
    MarkdownPreviewText style;
    style.palette = palette_;
    style.size = buffer_->fontSize();
    // A view not given its size yet has a stand-in width that would frame most tables until the
    // size comes: built without a width, every table is laid as rows, which most keep after.
    if (testAttribute(Qt::WA_Resized) || isVisible())
        style.width = std::max(0.0, viewport()->width() - 2.0 * std::round(style.bodySize() * 1.2));
    for (const auto &[source, kept] : imageCache_)
        style.images.emplace(source, kept.image);
    return style;
}

void MarkdownPreviewView::render(bool immediately) {
    const int revision = buffer_->textRevision();
    const double size = buffer_->fontSize();
    if (revision == renderedRevision_) {
        if (size != renderedSize_ && preview_)
            draw(true);
        return;
    }
    if (!immediately) {
        pause_.start();
        return;
    }
    pause_.stop();
    renderSlot_.cancel();
    // The new text's build restyles it as it is made.
    restyleSlot_.cancel();
    restyling_ = false;
    // The build looks at the pictures itself.
    imageRefresh_.cancel();
    // Counted in the document's UTF-16 units, one per line break.
    if (buffer_->length() > static_cast<qsizetype>(core::MarkdownPreview::sizeLimit)) {
        renderedRevision_ = revision;
        preview_.reset();
        // The fill timer stops itself once replaced documents are handed over.
        fill_.reset();
        place_ = nullptr;
        shown_ = style().tooLong();
        // The browser lets go of the old document before it goes.
        setDocument(shown_.get());
        output_ = {};
        firstBuildShown();
        return;
    }
    detach(build(renderSlot_.begin(), revision), "the Markdown preview's build");
}

QCoro::Task<> MarkdownPreviewView::build(Token token, int revision) {
    rendering_ = true;
    std::string text = buffer_->text();
    const std::optional<MachineID> machine = buffer_->machine();
    std::optional<std::string> localFolder;
    if (!machine)
        localFolder = buffer_->resolvedURL().parent_path().string();
    const std::string machineFolder = core::FilePathText::parent(buffer_->resolvedLocation().path);
    const core::MarkdownPreviewImages::Known known = stamps();
    const int serial = imageWatch_.serial();
    const std::set<std::string> fresh = imageWatch_.fresh();
    const Cache cache = imageCache_;
    Built built;
    if (background_) {
        try {
            // Named before the await: GCC 12 destroys a lambda temporary of a co_await twice.
            auto parsing = [text = std::move(text), localFolder, known]() mutable {
                return parse(std::move(text), localFolder, known);
            };
            built = co_await offMain(*background_, std::move(parsing));
        } catch (const std::exception &error) {
            Log::files().error("a Markdown preview could not be built: {}",
                               Log::priv(std::string(error.what())));
        }
    } else {
        built = parse(std::move(text), localFolder, known);
    }
    if (!token.alive())
        co_return;
    // Pictures on another computer come through its file system.
    if (machine && built.preview && !built.preview->imageSources().empty() && services_ &&
        background_) {
        FileSystems::FileSystem fileSystem = co_await services_->fileSystem(machine);
        if (!token.alive())
            co_return;
        if (fileSystem) {
            const core::MarkdownPreview preview = *built.preview;
            auto looking = [preview, machineFolder, fileSystem, known, fresh]() {
                auto look = core::MarkdownPreviewImages::look(preview, machineFolder, *fileSystem,
                                                              known, fresh);
                Built decoded;
                for (auto &[source, file] : look.files) {
                    if (file.data)
                        decoded.decoded.emplace(source, decodedPicture(*file.data));
                }
                decoded.files = std::move(look.files);
                decoded.answered = std::move(look.answered);
                return decoded;
            };
            auto looked = co_await offMain(*background_, std::move(looking));
            if (!token.alive())
                co_return;
            built.files = std::move(looked.files);
            built.decoded = std::move(looked.decoded);
            built.answered = std::move(looked.answered);
            watchImages(*built.preview, machineFolder, fileSystem);
        }
    }
    if (buffer_->textRevision() != revision) {
        rendering_ = false;
        co_return;
    }
    // Taken once parsed, when the view has most likely been given its size: the build may not
    // see the view again until its text is made.
    const MarkdownPreviewText styled = style();
    if (background_) {
        auto typesetting = [built = std::move(built), styled, cache, local = !machine]() mutable {
            typeset(built, styled, cache, local);
            return std::move(built);
        };
        built = co_await offMain(*background_, std::move(typesetting));
        if (!token.alive())
            co_return;
    } else {
        typeset(built, styled, cache, !machine);
    }
    rendering_ = false;
    if (buffer_->textRevision() != revision)
        co_return;
    imageCache_ = std::move(built.cache);
    imageWatch_.looked(built.answered, serial);
    const bool hadOutput = output_.document != nullptr;
    preview_ = built.preview
                   ? std::make_shared<const core::MarkdownPreview>(std::move(*built.preview))
                   : nullptr;
    renderedRevision_ = revision;
    if (!preview_) {
        firstBuildShown();
        co_return;
    }
    // Made with the view's style of when the build began; one that changed meanwhile (a new
    // palette, size or width) restyles on the main thread as a change without a build does.
    MarkdownPreviewText now = style();
    if (built.output && now.palette == styled.palette && now.size == styled.size &&
        now.width == styled.width)
        present(std::move(*built.output), now, hadOutput);
    else
        draw(hadOutput);
    refreshImagesChanged(serial);
}

core::MarkdownPreviewImages::Known MarkdownPreviewView::stamps() const {
    core::MarkdownPreviewImages::Known known;
    for (const auto &[source, kept] : imageCache_)
        known.emplace(source, kept.stamp);
    return known;
}

std::map<std::string, QSize> MarkdownPreviewView::shownImages() const {
    std::map<std::string, QSize> shown;
    for (const auto &[source, kept] : imageCache_)
        shown.emplace(source, kept.image.size());
    return shown;
}

// The watch is replaced only when the watched files or their sources change.
void MarkdownPreviewView::watchImages(const core::MarkdownPreview &preview,
                                      const std::string &folder,
                                      const std::shared_ptr<core::ProjectFileSystem> &fileSystem) {
    if (!imageWatch_.watch(preview, folder))
        return;
    imageWatchSlot_.cancel();
    imageFeed_.reset();
    std::vector<std::string> paths = imageWatch_.paths();
    if (paths.empty())
        return;
    auto feed = std::make_shared<StreamFeed<ProjectFileEvent>>(
        [fileSystem, paths = std::move(paths)] { return fileSystem->eventsForFiles(paths); });
    imageFeed_ = feed;
    detach(followImages(imageWatchSlot_.begin(), feed->queue()),
           "watching a Markdown preview's pictures");
}

QCoro::Task<> MarkdownPreviewView::followImages(Token token, AsyncQueue<ProjectFileEvent> queue) {
    QPointer<MarkdownPreviewView> self(this);
    while (true) {
        std::optional<ProjectFileEvent> event = co_await queue.next();
        if (!event || !self || !token.alive())
            co_return;
        // A watch that could not start leaves the pictures to the next build.
        if (const auto *batch = std::get_if<ProjectFileEvent::Changes>(&event->value))
            if (self->imageWatch_.changed(batch->changes))
                self->refreshImages();
    }
}

void MarkdownPreviewView::refreshImagesChanged(int since) {
    if (imageWatch_.changedSince(since))
        refreshImages();
}

void MarkdownPreviewView::refreshImages() {
    if (!buffer_->machine() || !preview_ || !services_ || !background_)
        return;
    // A build that is due covers the pictures, every changed one not fresh.
    if (isRendering() && renderedRevision_ != buffer_->textRevision())
        return;
    imageRefresh_.cancel();
    detach(refresh(imageRefresh_.begin(), renderedRevision_),
           "refreshing a Markdown preview's pictures");
}

QCoro::Task<> MarkdownPreviewView::refresh(Token token, int revision) {
    QPointer<MarkdownPreviewView> self(this);
    const std::optional<MachineID> machine = buffer_->machine();
    const std::shared_ptr<const core::MarkdownPreview> preview = preview_;
    const std::string folder = core::FilePathText::parent(buffer_->resolvedLocation().path);
    const core::MarkdownPreviewImages::Known known = stamps();
    const std::set<std::string> fresh = imageWatch_.fresh();
    const int serial = imageWatch_.serial();
    const Cache cache = imageCache_;
    FileSystems::FileSystem fileSystem = co_await services_->fileSystem(machine);
    if (!self || !token.alive())
        co_return;
    if (!fileSystem)
        co_return;
    auto looking = [preview, folder, fileSystem, known, fresh, cache]() {
        Built built;
        auto look = core::MarkdownPreviewImages::look(*preview, folder, *fileSystem, known, fresh);
        for (auto &[source, file] : look.files)
            if (file.data)
                built.decoded.emplace(source, decodedPicture(*file.data));
        built.files = std::move(look.files);
        built.answered = std::move(look.answered);
        built.cache = kept(cache, built, false);
        return built;
    };
    Built looked = co_await offMain(*background_, std::move(looking));
    if (!self || !token.alive() || renderedRevision_ != revision)
        co_return;
    const core::MarkdownPreviewImages::Known before = stamps();
    imageCache_ = std::move(looked.cache);
    imageWatch_.looked(looked.answered, serial);
    // Unchanged stamps: nothing to draw again.
    if (stamps() != before)
        draw(true);
    refreshImagesChanged(serial);
}

void MarkdownPreviewView::typeset(Built &built, MarkdownPreviewText style, const Cache &cache,
                                  bool local) {
    built.cache = kept(cache, built, local);
    if (!built.preview)
        return;
    style.images.clear();
    for (const auto &[source, picture] : built.cache)
        style.images.emplace(source, picture.image);
    built.output = style.build(*built.preview);
    // Made here, shown there: the document and its tables go to the main thread.
    if (QCoreApplication *application = QCoreApplication::instance())
        built.output->document->moveToThread(application->thread());
}

MarkdownPreviewView::Built MarkdownPreviewView::parse(std::string text,
                                                      std::optional<std::string> folder,
                                                      core::MarkdownPreviewImages::Known known) {
    Built built;
    built.preview.emplace(text);
    if (folder) {
        built.files = core::MarkdownPreviewImages::read(*built.preview, folder, known);
        for (const auto &[source, file] : built.files)
            if (file.data)
                built.decoded.emplace(source, decodedPicture(*file.data));
    }
    return built;
}

// The cache follows the files found: a changed file's new picture replaces the old one, a file
// gone takes its picture with it. On another computer only answered sources change.
MarkdownPreviewView::Cache MarkdownPreviewView::kept(const Cache &cache, const Built &built,
                                                     bool local) {
    Cache next;
    for (const auto &[source, file] : built.files) {
        if (auto decoded = built.decoded.find(source); decoded != built.decoded.end()) {
            if (!decoded->second.isNull())
                next.emplace(source, Kept{file.stamp, decoded->second});
        } else if (auto kept = cache.find(source); kept != cache.end()) {
            next.emplace(source, kept->second);
        }
    }
    if (!local)
        for (const auto &[source, kept] : cache)
            if (!built.answered.contains(source) && !next.contains(source))
                next.emplace(source, kept);
    return next;
}

void MarkdownPreviewView::draw(bool keepingPlace) {
    if (!preview_)
        return;
    MarkdownPreviewText styled = style();
    if (!background_) {
        present(styled.build(*preview_), styled, keepingPlace);
        return;
    }
    detach(restyle(restyleSlot_.begin(), std::move(styled), keepingPlace),
           "restyling a Markdown preview");
}

QCoro::Task<> MarkdownPreviewView::restyle(Token token, MarkdownPreviewText styled,
                                           bool keepingPlace) {
    restyling_ = true;
    const std::shared_ptr<const core::MarkdownPreview> preview = preview_;
    // A long text takes a while to build: what is shown stays until the new one is made.
    auto building = [preview, styled]() {
        MarkdownPreviewText::Output output = styled.build(*preview);
        if (QCoreApplication *application = QCoreApplication::instance())
            output.document->moveToThread(application->thread());
        return output;
    };
    std::optional<MarkdownPreviewText::Output> built;
    try {
        built = co_await offMain(*background_, std::move(building));
    } catch (const std::exception &error) {
        Log::files().error("a Markdown preview could not be restyled: {}",
                           Log::priv(std::string(error.what())));
    }
    // A newer restyle or build cancels this one; a new text is restyled by its own build.
    if (!token.alive())
        co_return;
    restyling_ = false;
    if (!built || preview_ != preview)
        co_return;
    present(std::move(*built), styled, keepingPlace);
}

void MarkdownPreviewView::present(MarkdownPreviewText::Output built,
                                  const MarkdownPreviewText &styled, bool keepingPlace) {
    std::optional<int> kept = keepingPlace ? topLine() : std::nullopt;
    bool tracked = tracksScrolling_;
    // A fill that never reached its place: that place is the one to keep, not the top of the
    // part filled in.
    if (place_ && output_.document) {
        if (keepingPlace)
            kept = output_.line(placeAt_);
        tracked = placeTracks_;
    }
    tracksScrolling_ = false;
    renderedSize_ = styled.size;
    renderedWidth_ = styled.width;
    const QTextCursor selection = textCursor();
    const int from = selection.selectionStart();
    const int to = selection.selectionEnd();
    const double side = std::round(styled.bodySize() * 1.2);
    built.document->setDocumentMargin(std::round(styled.bodySize() * 0.9));
    // A fill under way copies from the document about to go.
    fillTimer_.stop();
    fill_.reset();
    place_ = nullptr;
    if (built.document->rootFrame()->childFrames().size() <= fillTableLimit) {
        // Shown empty and filled in slices: Qt lays out each slice as it comes, where a whole
        // document handed over would be laid out in steps far longer than a frame.
        // Parentless, it would not ask this view for its pictures but read them itself.
        std::unique_ptr<QTextDocument> target = MarkdownPreviewText::emptyDocument();
        // The first slice's size is a guess, and its turn also holds the swap: a small one.
        fill_ = std::make_unique<PreviewFill>(*built.document, *target, 1024);
        for (const auto &[name, picture] : built.resources)
            target->addResource(QTextDocument::ImageResource, QUrl(name), picture);
        setDocument(target.get());
        discard(std::exchange(shown_, std::move(target)));
    } else {
        setDocument(built.document.get());
        discard(std::move(shown_));
    }
    discard(std::move(output_.document));
    output_ = std::move(built);
    // Set once the new document is shown: a new width lays out the shown document again,
    // which for the old one would be all of a long text at once.
    setViewportMargins(static_cast<int>(side), 0, static_cast<int>(side), 0);
    // What follows needs the text up to the place: run once the fill has passed it.
    const auto selectAgain = [this, from, to] {
        if (to <= document()->characterCount() - 1 && to > 0) {
            QTextCursor again(document());
            again.setPosition(from);
            again.setPosition(to, QTextCursor::KeepAnchor);
            setTextCursor(again);
        }
    };
    if (kept) {
        placeAt_ = output_.location(*kept);
        placeTracks_ = tracked;
        place_ = [this, tracked, selectAgain, location = placeAt_] {
            selectAgain();
            scrollToLocation(location);
            settle(tracked);
        };
    } else if (pendingLine_) {
        const int line = *pendingLine_;
        pendingLine_.reset();
        placeAt_ = output_.location(line);
        placeTracks_ = true;
        place_ = [this, line, selectAgain] {
            selectAgain();
            startPending_ = true;
            jumpedTo_.reset();
            // Laid out on the next turn: only then do the block positions hold.
            QPointer<MarkdownPreviewView> self(this);
            QTimer::singleShot(0, this, [self, line] {
                if (self)
                    self->placeStart(line);
            });
        };
    } else {
        placeAt_ = 0;
        placeTracks_ = true;
        place_ = [this, selectAgain] {
            selectAgain();
            settle(true);
        };
    }
    if (fill_) {
        // A short document is done within the first slice, before anything is painted. The
        // swap took a part of this turn already: its slice gets half the share.
        fillSlice(fillBudget / 2);
    } else {
        std::exchange(place_, nullptr)();
    }
    if (fill_ || !discarded_.empty())
        fillTimer_.start();
    // The text was made for the width of when its build began: one that changed since, with
    // no resize left to tell, lays its tables otherwise.
    if (!output_.laidAlike(style().width))
        draw(true);
    firstBuildShown();
}

void MarkdownPreviewView::firstBuildShown() {
    if (std::exchange(shownFirstBuild_, true))
        return;
    if (onFirstBuildShown)
        onFirstBuildShown();
}

void MarkdownPreviewView::placeStart(int line) {
    startPending_ = false;
    const std::optional<int> jumped = std::exchange(jumpedTo_, std::nullopt);
    if (!output_.document)
        return;
    if (!jumped) {
        scrollToLocation(output_.location(line));
        settle(true);
        return;
    }
    // The person's jump stands in the start line's place, told as their scrolling.
    scrollToLocation(*jumped);
    tracksScrolling_ = true;
    scrolled();
}

void MarkdownPreviewView::settle(bool tracking) {
    const std::optional<int> line = topLine();
    if (personScrolled_ && line && line != lastReportedLine_ && onScrolled)
        onScrolled(*line);
    lastReportedLine_ = line;
    tracksScrolling_ = tracking;
}

void MarkdownPreviewView::discard(std::unique_ptr<QTextDocument> document) {
    if (!document || !background_)
        return;
    // Letting go of one takes a part of a frame: not in the frame of the swap, which a timer
    // started by it may still share.
    discarded_.push_back(std::move(document));
    discardFrom_ = PreviewFill::Clock::now() + std::chrono::milliseconds(16);
}

void MarkdownPreviewView::fillStep() {
    const PreviewFill::Clock::time_point start = PreviewFill::Clock::now();
    if (!discarded_.empty() && start >= discardFrom_) {
        QTextDocument *gone = discarded_.front().release();
        discarded_.erase(discarded_.begin());
        // Handed over the only way Qt allows: let go of here, taken up there.
        gone->moveToThread(nullptr);
        background_->pool().start([gone] {
            gone->moveToThread(QThread::currentThread());
            delete gone;
        });
    }
    if (fill_)
        fillSlice(fillBudget - (PreviewFill::Clock::now() - start));
    if (!fill_ && discarded_.empty())
        fillTimer_.stop();
}

void MarkdownPreviewView::fillSlice(std::chrono::nanoseconds budget) {
    if (!fill_)
        return;
    const bool done = fill_->step(budget);
    // A screenful past the place, so that a place near the end can stand at the top.
    constexpr int ahead = 4096;
    // Qt reports the grown height a turn later: a place the scroll bar cannot reach yet waits.
    if (place_ && (done || (fill_->filled() > placeAt_ + ahead &&
                            locationTop(placeAt_) <= verticalScrollBar()->maximum())))
        std::exchange(place_, nullptr)();
    if (done)
        fill_.reset();
}

void MarkdownPreviewView::finishFill() {
    if (!fill_)
        return;
    fill_->finish();
    fillSlice(std::chrono::nanoseconds::zero());
}

void MarkdownPreviewView::scrollToLocation(int location) {
    if (!document() || document()->isEmpty())
        return;
    verticalScrollBar()->setValue(locationTop(location));
}

int MarkdownPreviewView::locationTop(int location) const {
    if (!document() || document()->isEmpty())
        return 0;
    const int at = std::clamp(location, 0, std::max(0, document()->characterCount() - 2));
    QTextCursor cursor(document());
    cursor.setPosition(at);
    // The block's own top, or the line's inside it.
    const QRectF block = document()->documentLayout()->blockBoundingRect(cursor.block());
    const QTextLayout *layout = cursor.block().layout();
    double y = block.top();
    if (layout && layout->lineCount() > 0) {
        const QTextLine line = layout->lineForTextPosition(at - cursor.block().position());
        if (line.isValid())
            y += line.y();
    }
    return static_cast<int>(std::floor(y));
}

std::optional<int> MarkdownPreviewView::topLine() const {
    const auto &marks = output_.marks;
    if (!output_.document || !document() || document()->isEmpty() || marks.empty())
        return std::nullopt;
    // Asking the layout what stands at a point walks every block after the last one that does
    // not contain it, all of a long text for a point in the margin above the first: the marks,
    // in text order and so in height, are searched by their tops instead.
    const int y = verticalScrollBar()->value() + 1;
    const int filled = document()->characterCount() - 1;
    const auto shown = std::partition_point(
        marks.begin(), marks.end(), [filled](const auto &mark) { return mark.location < filled; });
    const auto below = std::partition_point(marks.begin(), shown, [this, y](const auto &mark) {
        return locationTop(mark.location) <= y;
    });
    return below == marks.begin() ? marks.front().line : std::prev(below)->line;
}

void MarkdownPreviewView::reach(int location) {
    // A place not filled in yet, or one the fill would take after this jump.
    if (fill_ && (place_ || location >= fill_->filled()))
        finishFill();
}

bool MarkdownPreviewView::showAnchor(const std::string &anchor) {
    const std::string key = core::MarkdownPreview::anchorKey(anchor);
    const auto found = output_.anchors.find(key);
    if (found == output_.anchors.end()) {
        if (!key.empty() && beep)
            beep();
        return false;
    }
    reach(found->second);
    // The start line waiting for its turn would take the place back.
    if (startPending_)
        jumpedTo_ = found->second;
    scrollToLocation(found->second);
    // Told as the person's scrolling, also when the scroll bar did not move, for a top line not
    // told yet.
    scrolled();
    return true;
}

void MarkdownPreviewView::scrolled() {
    if (!tracksScrolling_)
        return;
    const std::optional<int> line = topLine();
    if (!line || line == lastReportedLine_)
        return;
    lastReportedLine_ = line;
    personScrolled_ = true;
    if (onScrolled)
        onScrolled(*line);
}

void MarkdownPreviewView::followLink(const QUrl &url) {
    const std::string link = url.toString(QUrl::FullyEncoded).toStdString();
    if (link.starts_with('#')) {
        showAnchor(link.substr(1));
        return;
    }
    if (!onLink)
        return;
    if (const auto anchor = onLink(link))
        showAnchor(*anchor);
}

void MarkdownPreviewView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (onEscape)
            onEscape();
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void MarkdownPreviewView::focusInEvent(QFocusEvent *event) {
    QTextBrowser::focusInEvent(event);
    if (onFocused)
        onFocused();
}

bool MarkdownPreviewView::focusNextPrevChild(bool next) {
    // Hidden with the keyboard, the browser would hand it to its next link and scroll there,
    // which would be reported as the person's scrolling: it goes on as from any other widget.
    if (!isVisible())
        return QTextEdit::focusNextPrevChild(next);
    return QTextBrowser::focusNextPrevChild(next);
}

void MarkdownPreviewView::showEvent(QShowEvent *event) {
    // The browser scrolls to its cursor when it first shows. Filled out of sight, the cursor was
    // carried along to the end of what came in: without a selection of the person's, it is put
    // where the top line starts instead.
    if (!std::exchange(shownOnce_, true) && !textCursor().hasSelection() && output_.document) {
        const std::optional<int> line = topLine();
        QTextCursor top(document());
        top.setPosition(std::clamp(line ? output_.location(*line) : 0, 0,
                                   std::max(0, document()->characterCount() - 1)));
        setTextCursor(top);
    }
    QTextBrowser::showEvent(event);
}

void MarkdownPreviewView::resizeEvent(QResizeEvent *event) {
    QTextBrowser::resizeEvent(event);
    // Pictures are fitted to the width, and tables laid as rows only while they fit: restyle
    // when the width changed and a picture is shown, or a table is to be laid otherwise.
    if (!preview_)
        return;
    const double width = style().width;
    if ((!imageCache_.empty() && width != renderedWidth_) || !output_.laidAlike(width))
        draw(true);
}

void MarkdownPreviewView::paintEvent(QPaintEvent *event) {
    paintGrids(event->rect(), true);
    QTextBrowser::paintEvent(event);
    paintGrids(event->rect(), false);
}

void MarkdownPreviewView::paintGrids(const QRect &area, bool heads) {
    const auto &grids = output_.grids;
    QTextDocument *shown = document();
    if (grids.empty() || !shown || shown->isEmpty())
        return;
    // Only the tables whose rows the area shows, found by the heights of their first and last
    // rows: asking the layout what stands at the area's edges walks the blocks below an edge
    // that falls between two, all of a long text at the margin above the first.
    const int top = area.top() + verticalScrollBar()->value();
    const int bottom = area.bottom() + verticalScrollBar()->value();
    const int filled = shown->characterCount() - 1;
    QAbstractTextDocumentLayout *layout = shown->documentLayout();
    auto grid = std::partition_point(grids.begin(), grids.end(), [&](const auto &grid) {
        return grid.end <= filled &&
               layout->blockBoundingRect(shown->findBlock(grid.end)).bottom() + grid.padding < top;
    });
    QPainter painter(viewport());
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    QPen rule(output_.gridRule);
    rule.setWidth(1);
    rule.setCosmetic(true);
    painter.setPen(rule);
    for (; grid != grids.end() && grid->end <= filled &&
           locationTop(grid->start) - grid->padding <= bottom;
         ++grid) {
        // The rules stand half way between the rows' texts, a padding outside the first and
        // the last.
        std::vector<double> rules;
        double left = 0;
        double below = 0;
        QTextBlock block = shown->findBlock(grid->start);
        for (int row = 0; row < grid->rows && block.isValid(); ++row, block = block.next()) {
            const QTextLayout *text = block.layout();
            if (!text || text->lineCount() == 0)
                break;
            const QRectF bounds = layout->blockBoundingRect(block);
            const QTextLine first = text->lineAt(0);
            const QTextLine last = text->lineAt(text->lineCount() - 1);
            const double rowTop = bounds.top() + first.y();
            rules.push_back(row == 0 ? rowTop - grid->padding : (below + rowTop) / 2);
            below = bounds.top() + last.y() + last.height();
            left = bounds.left();
        }
        if (static_cast<int>(rules.size()) != grid->rows)
            continue;
        rules.push_back(below + grid->padding);
        const double from = std::round(left + grid->edges.front());
        const double to = std::round(left + grid->edges.back());
        if (heads) {
            painter.fillRect(QRectF(from, std::round(rules[0]), to - from,
                                    std::round(rules[1]) - std::round(rules[0])),
                             output_.gridHead);
            continue;
        }
        for (double y : rules)
            painter.drawLine(QLineF(from, std::round(y), to, std::round(y)));
        for (double x : grid->edges)
            painter.drawLine(QLineF(std::round(left + x), std::round(rules.front()),
                                    std::round(left + x), std::round(rules.back())));
    }
}

} // namespace corvane::ui
