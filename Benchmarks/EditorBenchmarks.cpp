#include "CorvaneUI/Files/Buffers/BufferStore.h"
#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Views/Files/EditorTextView.h"

#include "CorvaneCore/Files/MarkdownHighlighter.h"
#include "CorvaneCore/Files/TextFile.h"

#include "BenchmarkApplication.h"
#include "Painting.h"
#include "model/Json.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>

using namespace corvane;
using namespace corvane::ui;
using corvane::benchmarks::application;
using corvane::benchmarks::PaintCounter;
using corvane::benchmarks::runEventsUntil;
using corvane::benchmarks::showExposed;
using corvane::benchmarks::untilPainted;

namespace {

std::string lines(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 81);
    int line = 0;
    while (text.size() < bytes) {
        std::string row = "    auto value" + std::to_string(line++) + " = compute(first, second);";
        row.resize(79, ' ');
        text += row + "\n";
    }
    return text;
}

// The same lines ending in turn in LF, CRLF, CR and U+2029, each kept as it is.
std::string mixedLines(std::size_t bytes) {
    const char *ends[] = {"\n", "\r\n", "\r", "\u2029"};
    std::string text;
    text.reserve(bytes + 82);
    int line = 0;
    while (text.size() < bytes) {
        std::string row = "    auto value" + std::to_string(line) + " = compute(first, second);";
        row.resize(79, ' ');
        text += row + ends[line++ % 4];
    }
    return text;
}

std::string markdown(std::size_t bytes) {
    std::string text;
    int section = 0;
    while (text.size() < bytes) {
        text += "## Section " + std::to_string(section++) +
                "\n\nSome *emphasis*, **strong** and "
                "`code` with a [link](https://example.org/a) in a paragraph.\n\n- item one\n"
                "- [ ] a task\n\n```\nlet x = 1;\n```\n\n";
    }
    return text;
}

struct Editing {
    static constexpr double fontSize = 12;
    Background background{2};
    TimerSleeper sleeper;
    std::function<void(QTextDocument &)> prepare = [](QTextDocument &document) {
        EditorTextView::prepareDocument(document);
    };
    FileSystems systems() {
        FileSystems made;
        made.background = &background;
        made.sleeper = &sleeper;
        return made;
    }
    // As the buffer store opens a file: decoded and laid into its document on another thread,
    // where a large text's whole document is begun on the pool and readied for the views.
    std::shared_ptr<EditorBuffer> opened(const std::string &text, const char *name) {
        core::TextFile file;
        EditorBuffer::Loaded loaded;
        QThread *main = QThread::currentThread();
        const QString font = EditorBuffer::font(fontSize).toString();
        std::thread([&] {
            file = core::TextFile::decode(bytes::fromText(text));
            loaded = EditorBuffer::loadedDocument(file, main, EditorBuffer::firstScreenFrom,
                                                  &background, prepare, font);
        }).join();
        return buffer(text, name, std::move(file), std::move(loaded));
    }
    std::shared_ptr<EditorBuffer> buffer(const std::string &text, const char *name) {
        core::TextFile file = core::TextFile::decode(bytes::fromText(text));
        return buffer(text, name, std::move(file), {});
    }
    std::shared_ptr<EditorBuffer> buffer(const std::string &text, const char *name,
                                         core::TextFile file, EditorBuffer::Loaded loaded) {
        EditorBuffer::Creation creation;
        creation.location = FileLocation{std::nullopt, std::string("/tmp/") + name};
        creation.resolvedLocation = creation.location;
        creation.key = FileKey{std::nullopt, creation.location.path};
        creation.data = bytes::fromText(text);
        creation.file = std::move(file);
        creation.loaded = std::move(loaded);
        creation.isWritable = true;
        creation.fontSize = fontSize;
        creation.fileSystems = systems();
        creation.prepareDocument = prepare;
        return std::make_shared<EditorBuffer>(std::move(creation));
    }
};

// Shows the view and waits until its text has been painted once, as a window that is mapped
// and exposed is; false (the benchmark failed) when it never was.
bool showUntilPainted(benchmark::State &state, QWidget &view, const PaintCounter &paints) {
    const int before = paints.paints;
    return showExposed(state, view) && untilPainted(state, paints, before);
}

bool untilWhole(benchmark::State &state, EditorBuffer &buffer) {
    if (runEventsUntil([&] { return !buffer.isFirstScreen(); }))
        return true;
    state.SkipWithError("the whole document never came");
    return false;
}

// The longest the main thread went without running its event loop while it watched: a timer
// that should tick every millisecond finds the gaps between its ticks.
class StallWatch final {
public:
    StallWatch() {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(1);
        QObject::connect(&ticker_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        since_.start();
        ticker_.start();
    }
    void stop() {
        tick();
        ticker_.stop();
    }
    double longestMs() const { return static_cast<double>(longestNs_) / 1e6; }

private:
    void tick() {
        longestNs_ = std::max(longestNs_, since_.nsecsElapsed());
        since_.start();
    }
    QTimer ticker_;
    QElapsedTimer since_;
    qint64 longestNs_ = 0;
};

void typeInto(EditorTextView &view) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QApplication::sendEvent(&view, &press);
}

} // namespace

// Opens the 8 MiB file as the buffer store does and shows it in a view until its first paint;
// `whole` goes on until the whole document is in the view's place and painted again, and says
// the longest the main thread was held from the first paint to that one (the handover).
static void openEightMebibytes(benchmark::State &state, bool whole, bool mixed = false) {
    application();
    Editing editing;
    const std::string text = mixed ? mixedLines(8 * 1024 * 1024) : lines(8 * 1024 * 1024);
    double longestStall = 0;
    for (auto _ : state) {
        auto buffer = editing.opened(text, "big.cpp");
        auto view = std::make_unique<EditorTextView>(buffer);
        view->resize(900, 700);
        PaintCounter paints(view->viewport());
        // The paints up to the moment the whole document took the first screen's place.
        int beforeWhole = -1;
        QObject::connect(buffer.get(), &EditorBuffer::firstScreenChanged,
                         [&] { beforeWhole = paints.paints; });
        if (!showUntilPainted(state, *view, paints))
            break;
        if (!whole)
            state.PauseTiming();
        StallWatch stalls;
        if (whole)
            stalls.start();
        // Also before the next open starts.
        if (!untilWhole(state, *buffer) || !untilPainted(state, paints, beforeWhole))
            break;
        if (whole) {
            state.PauseTiming();
            stalls.stop();
            longestStall = std::max(longestStall, stalls.longestMs());
        }
        // Closing is no part of opening.
        view.reset();
        buffer.reset();
        state.ResumeTiming();
    }
    if (whole)
        state.counters["longestStallMs"] = longestStall;
}

// From the file's bytes to the first paint of its editor: decoding and the document (of the
// first screen) on another thread, as the buffer store makes them, then the buffer and the view
// up to its first paint event. The processor time is the main thread's.
static void editorOpenEightMebibytes(benchmark::State &state) {
    openEightMebibytes(state, false);
}
BENCHMARK(editorOpenEightMebibytes)->Unit(benchmark::kMillisecond)->Iterations(3);

// From the file's bytes until the whole document is in the view's place and painted: editable.
static void editorOpenEightMebibytesWhole(benchmark::State &state) {
    openEightMebibytes(state, true);
}
BENCHMARK(editorOpenEightMebibytesWhole)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same with every kind of line ending, each line's own kept in the document.
static void editorOpenEightMebibytesMixedWhole(benchmark::State &state) {
    openEightMebibytes(state, true, true);
}
BENCHMARK(editorOpenEightMebibytesMixedWhole)->Unit(benchmark::kMillisecond)->Iterations(3);

// One keystroke in a file shown by two views at the same place: from the key to both views'
// paint events, through the edit, the dirty test and the views' updates.
static void editorKeystrokeTwoViews(benchmark::State &state) {
    application();
    Editing editing;
    auto buffer = editing.buffer(lines(state.range(0)), "two.cpp");
    EditorTextView first(buffer);
    EditorTextView second(buffer);
    PaintCounter firstPaints(first.viewport());
    PaintCounter secondPaints(second.viewport());
    for (EditorTextView *view : {&first, &second}) {
        view->resize(900, 700);
        QTextCursor middle(&buffer->document());
        middle.setPosition(buffer->document().characterCount() / 2);
        view->setTextCursor(middle);
    }
    if (!showUntilPainted(state, first, firstPaints) ||
        !showUntilPainted(state, second, secondPaints))
        return;
    // Whatever the showing left to paint.
    QCoreApplication::processEvents();
    for (auto _ : state) {
        const int one = firstPaints.paints;
        const int other = secondPaints.paints;
        typeInto(first);
        if (!untilPainted(state, firstPaints, one) || !untilPainted(state, secondPaints, other))
            break;
    }
}
BENCHMARK(editorKeystrokeTwoViews)
    ->Arg(64 * 1024)
    ->Arg(8 * 1024 * 1024)
    ->Unit(benchmark::kMillisecond);

// The highlight spans of a Markdown file at the size limit, as the background task makes them.
static void markdownSpansQuarterMebibyte(benchmark::State &state) {
    const std::string text = markdown(256 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(core::MarkdownHighlighter::spans(text));
}
BENCHMARK(markdownSpansQuarterMebibyte)->Unit(benchmark::kMillisecond);

std::string minifiedJson(std::size_t bytes) {
    std::string text = "{";
    while (text.size() < bytes)
        text += "\"key" + std::to_string(text.size()) + "\":[1,2,3],";
    text += "\"end\":0}";
    return text;
}

// A keystroke in a file that is one line of 1 MiB (minified JSON), in a plain text view: what the
// editor would cost if it let such a file be edited. It opens read-only instead.
static void editorKeystrokeOneLongLine(benchmark::State &state) {
    application();
    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    document.setPlainText(QString::fromStdString(minifiedJson(1024 * 1024)));
    QPlainTextEdit view;
    view.setDocument(&document);
    view.resize(900, 700);
    PaintCounter paints(view.viewport());
    if (!showUntilPainted(state, view, paints))
        return;
    for (auto _ : state) {
        const int before = paints.paints;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
        QApplication::sendEvent(&view, &press);
        if (!untilPainted(state, paints, before))
            break;
    }
}
BENCHMARK(editorKeystrokeOneLongLine)->Unit(benchmark::kMillisecond)->Iterations(5);

// A keystroke in the longest line the editor still lets the user edit.
static void editorKeystrokeLongestEditableLine(benchmark::State &state) {
    application();
    Editing editing;
    std::string text = minifiedJson(EditorBuffer::longestEditableLine - 20);
    auto buffer = editing.buffer(text, "line.json");
    EditorTextView view(buffer);
    view.resize(900, 700);
    PaintCounter paints(view.viewport());
    if (!buffer->isEditable()) {
        state.SkipWithError("the line did not open for editing");
        return;
    }
    if (!showUntilPainted(state, view, paints))
        return;
    for (auto _ : state) {
        const int before = paints.paints;
        typeInto(view);
        if (!untilPainted(state, paints, before))
            break;
    }
}
BENCHMARK(editorKeystrokeLongestEditableLine)->Unit(benchmark::kMillisecond);
