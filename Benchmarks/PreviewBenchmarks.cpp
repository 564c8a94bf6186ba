// The Markdown preview and the comparison sheet: a 1 MiB document parsed off the main thread,
// then built into the preview's text and laid out on it; a 10,000-line file with 1,000 changed
// lines compared and its rows shown.
#include "CorvaneUI/Files/ComparePresentation.h"
#include "CorvaneUI/Files/MarkdownPreviewText.h"

#include "CorvaneCore/Files/LineDiff.h"
#include "CorvaneCore/Files/MarkdownPreview.h"

#include "BenchmarkApplication.h"
#include "model/TerminalTheme.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <string>

using namespace corvane;
using namespace corvane::ui;
using corvane::benchmarks::application;

namespace {

// Headings, paragraphs with inline styles, lists, tables (or not) and code, to about `bytes`.
std::string markdownDocument(std::size_t bytes, bool tables = true) {
    std::string text;
    int section = 0;
    while (text.size() < bytes) {
        const std::string n = std::to_string(section++);
        text += "## Section " + n +
                "\n\nSome **strong** words, some _emphasis_, `code` and a [link](notes.md#part-" +
                n +
                ") in one paragraph that runs\nacross two lines.\n\n"
                "- first item\n- second item with ~~old~~ text\n- [x] a task\n\n";
        if (tables)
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

} // namespace

// The part that runs off the main thread.
static void previewParseOneMebibyte(benchmark::State &state) {
    const std::string text = markdownDocument(1 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(core::MarkdownPreview(text).blocks.size());
}
BENCHMARK(previewParseOneMebibyte)->Unit(benchmark::kMillisecond);

// The main thread's part: building the rich text and laying it out at a window's width.
static void previewBuildAndLayout(benchmark::State &state) {
    application();
    const core::MarkdownPreview preview(
        markdownDocument(static_cast<std::size_t>(state.range(0)), state.range(1) != 0));
    MarkdownPreviewText style;
    style.palette = EditorPalette::make(TerminalTheme::corvaneLight());
    style.size = 12;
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
                shown += ComparePresentation::hunkTitle(hunk, "on disk").size();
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
