#include "CorvaneUI/Terminal/VtScreen.h"
#include "CorvaneUI/Views/Terminal/TerminalWidget.h"

#include "BenchmarkApplication.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

using namespace corvane::ui;
using corvane::benchmarks::application;

namespace {

// What an agent's session looks like on the wire: coloured text, true colour, bold, cursor
// movement, erasing, a status line redrawn in place, wide characters and box drawing.
const std::string &mixedOutput() {
    static const std::string bytes = [] {
        std::string out;
        int line = 0;
        while (out.size() < 8 * 1024 * 1024) {
            out += "\x1b[38;5;174m\xe2\x97\x8f\x1b[0m Reading "
                   "\x1b[1mSources/CorvaneUI/Terminal/VtScreen.cpp\x1b[22m";
            out += " (" + std::to_string(line) + " lines)\r\n";
            out += "  \x1b[38;2;120;200;120m+ added line with some code: auto x = compute(y, "
                   "z);\x1b[0m\r\n";
            out += "  \x1b[31m- removed\x1b[0m \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e text "
                   "\xe2\x94\x82 box \xe2\x94\x80\xe2\x94\x80\r\n";
            out += "\x1b[s\x1b[999;1H\x1b[2K\x1b[7m status " + std::to_string(line) +
                   " \x1b[27m\x1b[u";
            out += "plain ASCII output of a build: [" + std::to_string(line % 100) +
                   "/100] Building CXX object\r\n";
            ++line;
        }
        if (const char *path = std::getenv("CORVANE_TERMINAL_FIXTURE"))
            std::ofstream(path, std::ios::binary) << out;
        return out;
    }();
    return bytes;
}

} // namespace

// The emulator alone: parsing, the grid and the scrollback.
static void terminalFeed(benchmark::State &state) {
    const std::string &bytes = mixedOutput();
    for (auto _ : state) {
        VtScreen screen(50, 160);
        screen.feed(bytes);
        benchmark::DoNotOptimize(screen.scrollback().size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(terminalFeed)->Unit(benchmark::kMillisecond);

// Fed in the widget's slices and painted after each slice, as a flood of output is shown.
static void terminalFeedAndPaint(benchmark::State &state) {
    application();
    const std::string &bytes = mixedOutput();
    for (auto _ : state) {
        TerminalWidget view;
        view.resize(1440, 860);
        view.show();
        for (std::size_t at = 0; at < bytes.size(); at += TerminalEmulation::feedSlice) {
            view.feedNow(std::string_view(bytes).substr(at, TerminalEmulation::feedSlice));
            view.flushRepaint();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(terminalFeedAndPaint)->Unit(benchmark::kMillisecond);

// A key press through the encoder, echoed back by the "program" and painted.
static void keystrokeToPaint(benchmark::State &state) {
    application();
    TerminalWidget view;
    view.resize(1440, 860);
    view.show();
    std::string typed;
    view.onTyped = [&](std::string bytes) { typed += bytes; };
    std::string screenful;
    for (int row = 0; row < 40; ++row)
        screenful += "\x1b[32m$\x1b[0m some earlier output on row " + std::to_string(row) + "\r\n";
    view.feedNow(screenful);
    view.flushRepaint();
    for (auto _ : state) {
        QTest::keyClick(&view, Qt::Key_A);
        view.feedNow(typed);
        typed.clear();
        view.flushRepaint();
    }
}
BENCHMARK(keystrokeToPaint)->Unit(benchmark::kMicrosecond);
