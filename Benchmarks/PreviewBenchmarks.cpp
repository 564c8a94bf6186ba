// The Markdown preview and the comparison sheet: a 1 MiB document parsed off the main thread,
// then built into the preview's text and laid out on it; a 10,000-line file with 1,000 changed
// lines compared and its rows shown.
#include "CorvaneUI/Files/Editor/ComparePresentation.h"
#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/Preview/MarkdownPreviewText.h"
#include "CorvaneUI/Files/Preview/PreviewFill.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Views/Files/EditorTextView.h"
#include "CorvaneUI/Views/Files/MarkdownPreviewView.h"

#include "CorvaneCore/Files/LineDiff.h"
#include "CorvaneCore/Files/MarkdownPreview.h"
#include "CorvaneCore/Files/TextFile.h"

#include "BenchmarkApplication.h"
#include "Painting.h"
#include "model/Bytes.h"
#include "model/TerminalTheme.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <tuple>

#include <benchmark/benchmark.h>

#include <string>

using namespace corvane;
using namespace corvane::ui;
using corvane::benchmarks::application;
using corvane::benchmarks::PaintCounter;
using corvane::benchmarks::paintedNow;
using corvane::benchmarks::showExposed;

namespace {

// Headings, paragraphs with inline styles, lists, tables (or not) and code, to about `bytes`.
// With `tableEvery` above 1 only every so many sections hold a table.
std::string markdownDocument(std::size_t bytes, bool tables = true, int tableEvery = 1) {
    std::string text;
    int section = 0;
    while (text.size() < bytes) {
        const bool table = tables && section % tableEvery == 0;
        const std::string n = std::to_string(section++);
        text += "## Section " + n +
                "\n\nSome **strong** words, some _emphasis_, `code` and a [link](notes.md#part-" +
                n +
                ") in one paragraph that runs\nacross two lines.\n\n"
                "- first item\n- second item with ~~old~~ text\n- [x] a task\n\n";
        if (table)
            text += "| Name | Count |\n|:-----|------:|\n| bolts | " + n + " |\n| nuts | 7 |\n\n";
        text += "```cpp\nint value = " + n + ";\nreturn value * 2;\n```\n\n> A quoted line.\n\n";
    }
    return text;
}

// `changes` lines changed every `every` lines, starting a quarter into the file.
std::pair<std::string, std::string> versions(int lines, int changes, int every) {
    std::string mine, disk;
    const int first = lines / 4;
    for (int i = 0; i < lines; ++i) {
        const std::string line =
            "    const value" + std::to_string(i) + " = compute(" + std::to_string(i) + ");\n";
        mine += line;
        const bool changed =
            i >= first && (i - first) % every == 0 && (i - first) / every < changes;
        disk += changed ? "    // changed " + std::to_string(i) + "\n" : line;
    }
    return {mine, disk};
}

// Milliseconds since `start` on the steady clock.
double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The preview's light style at the default text size.
MarkdownPreviewText lightStyle() {
    MarkdownPreviewText style;
    style.palette = EditorPalette::make(TerminalTheme::corvaneLight());
    style.size = 12;
    return style;
}

} // namespace

// A megabyte of sections with a table in every 64th, 16th, 4th or every one, or in none: about
// 60, 250, 1,000 and 3,000 tables.
static void tablesNowAndThen(benchmark::internal::Benchmark *run) {
    run->Unit(benchmark::kMillisecond)
        ->Iterations(2)
        ->ArgName("tableEvery")
        ->Arg(64)
        ->Arg(16)
        ->Arg(4)
        ->Arg(1)
        ->Arg(0);
}

// The part that runs off the main thread.
static void previewParseOneMebibyte(benchmark::State &state) {
    const std::string text = markdownDocument(1 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(core::MarkdownPreview(text).blocks.size());
}
BENCHMARK(previewParseOneMebibyte)->Unit(benchmark::kMillisecond);

// Building the rich text (in the background) and laying all of it out at a window's width.
static void previewBuildAndLayout(benchmark::State &state) {
    application();
    const core::MarkdownPreview preview(
        markdownDocument(static_cast<std::size_t>(state.range(0)), state.range(1) != 0));
    MarkdownPreviewText style = lightStyle();
    for (auto _ : state) {
        MarkdownPreviewText::Output out = style.build(preview);
        out.document->setTextWidth(760);
        benchmark::DoNotOptimize(out.document->documentLayout()->documentSize());
    }
}
BENCHMARK(previewBuildAndLayout)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->ArgNames({"bytes", "tables"})
    ->Args({64 << 10, 1})
    ->Args({256 << 10, 1})
    ->Args({1 << 20, 1})
    ->Args({1 << 20, 0});

// What is left to the main thread once the text is made in the background: handing the document
// to the preview and painting its first screen, then the layout of the rest, which Qt does in
// steps between events (the longest step is what a frame may wait for). "placeAtEndMs": a
// rebuild that keeps a place near the end lays out everything above it before showing it.
static void previewShowOnTheMainThread(benchmark::State &state) {
    using Clock = std::chrono::steady_clock;
    application();
    const core::MarkdownPreview preview(markdownDocument(1 << 20, state.range(0) != 0));
    MarkdownPreviewText style = lightStyle();
    double first = 0, longest = 0, atEnd = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MarkdownPreviewText::Output out = style.build(preview);
        QTextBrowser browser;
        browser.resize(800, 600);
        PaintCounter paints(browser.viewport());
        if (!showExposed(state, browser))
            break;
        QCoreApplication::processEvents();
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        browser.setDocument(out.document.get());
        if (!paintedNow(state, *browser.viewport(), paints))
            break;
        first = std::max(first, since(start));
        int unchanged = 0;
        int height = -1;
        while (unchanged < 40) {
            const Clock::time_point turn = Clock::now();
            QCoreApplication::processEvents();
            longest = std::max(longest, since(turn));
            const int now = browser.verticalScrollBar()->maximum();
            unchanged = now == height ? unchanged + 1 : 0;
            height = now;
            QThread::msleep(1);
        }

        state.PauseTiming();
        QTextBrowser again;
        again.resize(800, 600);
        PaintCounter againPaints(again.viewport());
        if (!showExposed(state, again))
            break;
        QCoreApplication::processEvents();
        MarkdownPreviewText::Output other = style.build(preview);
        state.ResumeTiming();
        const Clock::time_point place = Clock::now();
        again.setDocument(other.document.get());
        const QTextBlock last = other.document->lastBlock();
        again.verticalScrollBar()->setValue(
            static_cast<int>(other.document->documentLayout()->blockBoundingRect(last).top()));
        if (!paintedNow(state, *again.viewport(), againPaints))
            break;
        atEnd = std::max(atEnd, since(place));
        state.PauseTiming();
        again.setDocument(nullptr);
        browser.setDocument(nullptr);
        state.ResumeTiming();
    }
    state.counters["firstFrameMs"] = first;
    state.counters["longestTurnMs"] = longest;
    state.counters["placeAtEndMs"] = atEnd;
}
BENCHMARK(previewShowOnTheMainThread)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->ArgName("tables")
    ->Arg(1)
    ->Arg(0);

// The same through the fill the preview uses: the shown document gets the prepared one in slices
// of at most 8 ms a frame, each frame then handling its events and painting. "longestFrameMs" is
// the longest such frame, "shownMs" the time until all is shown and laid out, "placeAtEndMs" the
// time until a place near the end can be scrolled to.
static void previewFillOnTheMainThread(benchmark::State &state) {
    using Clock = std::chrono::steady_clock;
    application();
    const core::MarkdownPreview preview(markdownDocument(
        1 << 20, state.range(0) != 0, std::max(1, static_cast<int>(state.range(0)))));
    MarkdownPreviewText style = lightStyle();
    // The text width of the browser below: tables that fit it are laid as rows.
    style.width = 760;
    double longest = 0, shownMs = 0, atEnd = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MarkdownPreviewText::Output out = style.build(preview);
        QTextBrowser browser;
        browser.resize(800, 600);
        browser.show();
        QCoreApplication::processEvents();
        const int lastBlock = out.document->lastBlock().position();
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        QTextDocument shown;
        PreviewFill fill(*out.document, shown);
        browser.setDocument(&shown);
        bool placed = false;
        int unchanged = 0;
        int height = -1;
        Clock::time_point settled = start;
        while (!fill.done() || unchanged < 40) {
            const Clock::time_point frame = Clock::now();
            fill.step(std::chrono::milliseconds(8));
            if (!placed && fill.filled() > lastBlock) {
                browser.verticalScrollBar()->setValue(static_cast<int>(
                    shown.documentLayout()->blockBoundingRect(shown.lastBlock()).top()));
                placed = true;
                atEnd = std::max(atEnd, since(start));
            }
            QCoreApplication::processEvents();
            browser.viewport()->repaint();
            longest = std::max(longest, since(frame));
            const int now = browser.verticalScrollBar()->maximum();
            unchanged = fill.done() && now == height ? unchanged + 1 : 0;
            if (unchanged == 0)
                settled = Clock::now();
            height = now;
            if (fill.done())
                QThread::msleep(1);
        }
        shownMs =
            std::max(shownMs, std::chrono::duration<double, std::milli>(settled - start).count());
        state.PauseTiming();
        browser.setDocument(nullptr);
        state.ResumeTiming();
    }
    const MarkdownPreviewText::Output counted = style.build(preview);
    state.counters["tables"] = static_cast<double>(
        counted.grids.size() + counted.document->rootFrame()->childFrames().size());
    state.counters["longestFrameMs"] = longest;
    state.counters["shownMs"] = shownMs;
    state.counters["placeAtEndMs"] = atEnd;
}
BENCHMARK(previewFillOnTheMainThread)->Apply(tablesNowAndThen);

// The preview view itself over a buffer of almost 1 MiB: parsed and built in the background, then
// shown, filled in and painted on the main thread, and restyled for a new text size.
// "longestTurnMs" is the longest turn of the event loop until all is shown, "shownMs" the time
// until then; "restyle…" the same after the text size changed; "…OwnMs" the longest turn in the
// main thread's own processor time.
static void previewViewOnTheMainThread(benchmark::State &state) {
    using Clock = std::chrono::steady_clock;
    application();
    const int every = static_cast<int>(state.range(0));
    // Just under the preview's limit.
    const std::string text = markdownDocument((1 << 20) - 2048, every != 0, std::max(1, every));
    Background background(2);
    TimerSleeper sleeper;
    EditorBuffer::Creation creation;
    creation.location = FileLocation{std::nullopt, "/tmp/preview.md"};
    creation.resolvedLocation = creation.location;
    creation.key = FileKey{std::nullopt, creation.location.path};
    creation.data = bytes::fromText(text);
    creation.file = core::TextFile::decode(*creation.data);
    creation.fontSize = 12;
    creation.fileSystems.background = &background;
    creation.fileSystems.sleeper = &sleeper;
    // Laid out as the editor lays out its text, as in the window.
    creation.prepareDocument = [](QTextDocument &document) {
        EditorTextView::prepareDocument(document);
    };
    const auto buffer = std::make_shared<EditorBuffer>(std::move(creation));
    // The main thread's own time, apart from the time others had its core on a loaded machine.
    const auto threadMs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    };
    // Turns of the event loop until the view is done: the longest, the whole, and the longest
    // in the main thread's own time.
    const auto settle = [&threadMs](MarkdownPreviewView &view) {
        const Clock::time_point start = Clock::now();
        double longest = 0, longestOwn = 0;
        while (view.isRendering()) {
            const Clock::time_point turn = Clock::now();
            const double own = threadMs();
            QCoreApplication::processEvents();
            longest = std::max(
                longest, std::chrono::duration<double, std::milli>(Clock::now() - turn).count());
            longestOwn = std::max(longestOwn, threadMs() - own);
            if (!view.isFilling())
                QThread::msleep(1);
        }
        return std::tuple{longest,
                          std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
                          longestOwn};
    };
    double longest = 0, shown = 0, restyleLongest = 0, restyled = 0, own = 0, restyleOwn = 0;
    for (auto _ : state) {
        buffer->setFontSize(12);
        MarkdownPreviewView view(buffer, &background, nullptr, std::nullopt);
        view.setPalette(EditorPalette::make(TerminalTheme::corvaneLight()));
        view.resize(800, 600);
        view.show();
        const auto [first, whole, firstOwn] = settle(view);
        longest = std::max(longest, first);
        own = std::max(own, firstOwn);
        shown = std::max(shown, whole);
        // The change itself is a turn of its own: a restyle may start within it.
        const Clock::time_point change = Clock::now();
        const double changeOwn = threadMs();
        buffer->setFontSize(14);
        const double asked =
            std::chrono::duration<double, std::milli>(Clock::now() - change).count();
        const double askedOwn = threadMs() - changeOwn;
        const auto [again, wholeAgain, againOwn] = settle(view);
        restyleLongest = std::max({restyleLongest, asked, again});
        restyleOwn = std::max({restyleOwn, askedOwn, againOwn});
        restyled = std::max(restyled, asked + wholeAgain);
    }
    state.counters["longestTurnMs"] = longest;
    state.counters["shownMs"] = shown;
    state.counters["restyleLongestTurnMs"] = restyleLongest;
    state.counters["restyledMs"] = restyled;
    state.counters["longestTurnOwnMs"] = own;
    state.counters["restyleLongestTurnOwnMs"] = restyleOwn;
}
BENCHMARK(previewViewOnTheMainThread)->Apply(tablesNowAndThen);

// Opening the comparison: the diff (off the main thread) and the rows' texts of every hunk.
// Changes every 2 lines stay within the comparison's limit; spread over the whole file (every
// 10 lines) the differing stretch is too large and the sheet says so instead.
static void compareTenThousandLinesThousandChanges(benchmark::State &state) {
    const auto [mine, disk] = versions(10000, 1000, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const core::LineDiff::Result result = core::LineDiff::compare(
            mine, disk, ComparePresentation::context, ComparePresentation::limit);
        std::size_t shown = 0;
        if (const auto *hunks = std::get_if<std::vector<core::LineDiff::Hunk>>(&result))
            for (const auto &hunk : *hunks) {
                shown += ComparePresentation::hunkTitle(hunk, "On disk").size();
                for (const auto &line : hunk.lines)
                    shown += ComparePresentation::shown(line).size();
            }
        else
            shown = ComparePresentation::message(ComparePresentation::content(true, result), result,
                                                 "on disk")
                        .size();
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(compareTenThousandLinesThousandChanges)
    ->Unit(benchmark::kMillisecond)
    ->ArgName("every")
    ->Arg(2)
    ->Arg(10);
