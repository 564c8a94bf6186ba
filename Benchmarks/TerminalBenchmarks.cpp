#include "CorvaneCore/System/StandaloneTerminal.h"
#include "CorvaneCore/System/TmuxServer.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/ReadTracker.h"
#include "CorvaneUI/Terminal/ExecutionIOBridge.h"
#include "CorvaneUI/Terminal/VtScreen.h"
#include "CorvaneUI/Views/Common/SettledFrames.h"
#include "CorvaneUI/Views/Terminal/TerminalWidget.h"

#include "BenchmarkApplication.h"
#include "Painting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QProcess>
#include <QTest>

#include <benchmark/benchmark.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace corvane::ui;
using corvane::benchmarks::application;
using corvane::benchmarks::PaintCounter;
using corvane::benchmarks::paintedBy;
using corvane::benchmarks::runEventsUntil;
using corvane::benchmarks::untilPainted;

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

// Each iteration feeds the bytes to a new screen of 50 rows by 160 columns.
void feedNewScreens(benchmark::State &state, const std::string &bytes) {
    for (auto _ : state) {
        VtScreen screen(50, 160);
        screen.feed(bytes);
        benchmark::DoNotOptimize(screen.scrollback().size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

} // namespace

// The emulator alone: parsing, the grid and the scrollback.
static void terminalFeed(benchmark::State &state) {
    feedNewScreens(state, mixedOutput());
}
BENCHMARK(terminalFeed)->Unit(benchmark::kMillisecond);

// The same with margins and origin mode set first, as a program that scrolls a region of its
// own screen keeps them: the cursor stays within the margins.
static void terminalFeedInOriginMode(benchmark::State &state) {
    static const std::string bytes = "\x1b[5;20r\x1b[?6h" + mixedOutput();
    feedNewScreens(state, bytes);
}
BENCHMARK(terminalFeedInOriginMode)->Unit(benchmark::kMillisecond);

namespace {

// A view of `columns` × `rows` cells, shown and exposed, so that its repaints really paint;
// false (the benchmark failed) when it was never exposed.
bool showExposed(benchmark::State &state, TerminalWidget &view, int columns, int rows) {
    const QSizeF cell = view.cellSize();
    view.resize(static_cast<int>(std::ceil(cell.width() * columns)) + 20,
                static_cast<int>(std::ceil(cell.height() * rows)));
    return corvane::benchmarks::showExposed(state, view);
}

// Turns the event loop without sleeping until `done` holds: for the pause between two keys. No
// wait for a paint, so no time limit.
template <class F> void turnEventsUntil(F done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the event loop, sleeping while it has nothing to do, until `done` holds however long it
// takes: for a program's output, where a busy loop would take a core from the programs timed.
template <class F> void waitEventsUntil(F done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The bytes as a file a program can print; made once per size.
const std::filesystem::path &fixtureFile(std::size_t mebibytes) {
    static std::map<std::size_t, std::filesystem::path> files;
    auto &path = files[mebibytes];
    if (path.empty()) {
        path = std::filesystem::temp_directory_path() /
               ("corvane-terminal-" + std::to_string(mebibytes) + "MiB.txt");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::string &block = mixedOutput();
        for (std::size_t written = 0; written < mebibytes * 1024 * 1024; written += block.size())
            out.write(block.data(), static_cast<std::streamsize>(
                                        std::min(block.size(), mebibytes * 1024 * 1024 - written)));
    }
    return path;
}

constexpr int benchColumns = 160;
constexpr int benchRows = 47;

} // namespace

// A program shown printing 8 MiB and 50 MiB of the mix. Through tmux a run takes the longer the
// more tmux writes before it finds the viewer behind and sends it nothing more until the output
// ends, which varies from run to run: terminal-tmux-anchor times each as the median of several
// runs interleaved with the other terminals'.
#define TIMED_BY_SIZE(function)                                                                    \
    BENCHMARK(function)->Arg(8)->Arg(50)->Unit(benchmark::kMillisecond)->UseManualTime()

namespace {

// A program to show, and what must live while it runs.
struct Launch {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::shared_ptr<void> keptAlive;
};

// Shows what the program `launch` gives for a file prints in a new view as the application's pane
// shows a terminal: on a real pseudo-terminal, through the core's reader and the bridge, painting
// at most once per frame. Times each iteration from the program's start to its output's end on
// the screen, less the same for an empty file, as the other terminals are timed.
void timeShown(benchmark::State &state,
               const std::function<Launch(const std::string &file)> &launch) {
    const std::filesystem::path &file = fixtureFile(static_cast<std::size_t>(state.range(0)));
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file));
    int paints = 0;
    auto show = [&](const std::string &printed) -> std::optional<double> {
        TerminalWidget view;
        if (!showExposed(state, view, benchColumns, benchRows))
            return std::nullopt;
        PaintCounter counter(view.viewport());
        const Launch launched = launch(printed);
        const auto started = std::chrono::steady_clock::now();
        auto io = std::make_shared<corvane::core::StandaloneTerminal>(
            launched.program, launched.arguments, launched.environment,
            std::filesystem::temp_directory_path(), view.columns(), view.rows(),
            std::chrono::seconds(1));
        auto bridge = std::make_shared<ExecutionIOBridge>(io);
        bool ended = false;
        bridge->startOutput(&view, view.emulation(), [&] { ended = true; });
        waitEventsUntil([&] { return ended; });
        if (!paintedBy(state, counter, [&] { view.flushRepaint(); }))
            return std::nullopt;
        const auto took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (printed == file.string())
            paints += counter.paints;
        return took;
    };
    // Untimed, so that the first start in the run, with what it reads from disk, lands in no
    // iteration's baseline.
    if (!show("/dev/null"))
        return;
    for (auto _ : state) {
        const auto empty = show("/dev/null");
        const auto full = show(file.string());
        if (!empty || !full)
            break;
        state.SetIterationTime(std::max(1e-6, *full - *empty));
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["paints"] = benchmark::Counter(paints, benchmark::Counter::kAvgIterations);
}

} // namespace

// Fed at once and painted once per slice, as a flood of output is shown; the view is exposed,
// so every repaint paints.
static void terminalFeedAndPaint(benchmark::State &state) {
    application();
    const std::string &bytes = mixedOutput();
    int paints = 0;
    for (auto _ : state) {
        TerminalWidget view;
        if (!showExposed(state, view, benchColumns, benchRows))
            break;
        PaintCounter counter(view.viewport());
        bool painted = true;
        for (std::size_t at = 0; painted && at < bytes.size(); at += TerminalEmulation::feedSlice) {
            view.feedNow(std::string_view(bytes).substr(at, TerminalEmulation::feedSlice));
            painted = paintedBy(state, counter, [&] { view.flushRepaint(); });
        }
        if (!painted)
            break;
        paints += counter.paints;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["paints"] = benchmark::Counter(paints, benchmark::Counter::kAvgIterations);
}
BENCHMARK(terminalFeedAndPaint)->Unit(benchmark::kMillisecond);

namespace {

// A screen of what agents print: coloured text, Chinese and Japanese, box drawing and emoji
// (drawn from the colour emoji font).
void feedAgentsScreen(TerminalWidget &view) {
    std::string screen;
    for (int row = 0; row < benchRows - 1; ++row)
        screen += "\x1b[32m\xe2\x9c\x94\x1b[0m \xf0\x9f\x9a\x80 Done in " + std::to_string(row) +
                  " s \xf0\x9f\x98\xac \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe2\x94\x82 "
                  "\x1b[1mbuild\x1b[22m \xf0\x9f\x8e\x89 ok: auto x = compute(y, z);\r\n";
    view.feedNow(screen);
}

} // namespace

// One paint of a screen of what agents print, the same screen each time.
static void terminalRepaint(benchmark::State &state) {
    application();
    TerminalWidget view;
    if (!showExposed(state, view, benchColumns, benchRows))
        return;
    PaintCounter counter(view.viewport());
    feedAgentsScreen(view);
    for (auto _ : state)
        if (!paintedBy(state, counter, [&] { view.viewport()->repaint(); }))
            break;
}
BENCHMARK(terminalRepaint)->Unit(benchmark::kMicrosecond);

// The same paint in a window that first lays out what renders changed, as the main window does:
// with nothing rendered between two frames, as while a terminal is busy (0), and with one render
// delivered before every frame, which that window then lays out after (1).
static void terminalRepaintInASettledWindow(benchmark::State &state) {
    application();
    TerminalWidget view;
    if (!showExposed(state, view, benchColumns, benchRows))
        return;
    SettledFrames::keep(view);
    PaintCounter counter(view.viewport());
    feedAgentsScreen(view);
    const bool rendersBetween = state.range(0) == 1;
    // A render that reads the name of `watched`, so that naming it makes the render due.
    QObject watched;
    LiveUpdate::bind(&watched, [&watched] {
        if (ReadTracker *reads = ReadTracker::current())
            reads->record(&watched, QMetaMethod::fromSignal(&QObject::objectNameChanged));
    });
    int frame = 0;
    for (auto _ : state) {
        if (rendersBetween) {
            watched.setObjectName(QString::number(++frame));
            LiveUpdate::renderDue(watched);
        }
        if (!paintedBy(state, counter, [&] { view.viewport()->repaint(); }))
            break;
    }
}
BENCHMARK(terminalRepaintInASettledWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The application's own path: `cat` of a file on a real pseudo-terminal, the core's reader and
// output buffer, the bridge's reader feeding the emulation, and the shown view painting at most
// once per frame. Timed as VTE running `cat` is (see timeShown).
static void terminalThroughput(benchmark::State &state) {
    application();
    timeShown(state, [](const std::string &file) {
        return Launch{
            "/bin/cat", {file}, {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}}, nullptr};
    });
}
TIMED_BY_SIZE(terminalThroughput);

namespace {

// A tmux server of the application's configuration, on a socket of its own, for one run. Its
// panes end with their programs, so that a viewer of one exits when the printing ends.
class BenchTmux {
public:
    static constexpr const char *executable = "/usr/bin/tmux";

    BenchTmux() {
        std::string folder = (std::filesystem::temp_directory_path() / "corvane-tmux-XXXXXX");
        if (!mkdtemp(folder.data()))
            throw std::runtime_error("no folder for the tmux server");
        folder_ = folder;
        std::ofstream(folder_ / "tmux.conf")
            << corvane::core::TmuxServer::configurationText() << "set -gq remain-on-exit off\n";
    }
    ~BenchTmux() {
        // Most often gone with its last session already.
        QProcess kill;
        kill.setStandardErrorFile(QProcess::nullDevice());
        kill.start(executable, {"-S", QString::fromStdString(socket()), "kill-server"});
        kill.waitForFinished(-1);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    BenchTmux(const BenchTmux &) = delete;
    BenchTmux &operator=(const BenchTmux &) = delete;

    std::string socket() const { return (folder_ / "socket").string(); }
    // The arguments (after the program's name) of a viewer of a new session that prints a file.
    std::vector<std::string> printing(const std::string &file) const {
        return {"-u",          "-S",         socket(), "-f", (folder_ / "tmux.conf").string(),
                "new-session", "cat " + file};
    }

private:
    std::filesystem::path folder_;
};

bool hasTmux() {
    return std::filesystem::exists(BenchTmux::executable);
}

// Another terminal emulator running the shell line `line` makes of a file, at the same size,
// timed from its start to its exit, less the time it takes to start and exit with the line of an
// empty file. Needs an X display.
void otherTerminal(benchmark::State &state, const std::vector<std::string> &command,
                   const std::function<std::string(const std::string &)> &line) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !std::filesystem::exists(command.front())) {
        state.SkipWithError("needs an X display and the program");
        return;
    }
    const std::filesystem::path &file = fixtureFile(static_cast<std::size_t>(state.range(0)));
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file));
    auto run = [&](const std::string &printed) {
        QStringList arguments;
        for (std::size_t i = 1; i < command.size(); ++i)
            arguments << QString::fromStdString(command[i]);
        arguments << QString::fromStdString(line(printed));
        QProcess process;
        const auto started = std::chrono::steady_clock::now();
        process.start(QString::fromStdString(command.front()), arguments);
        process.waitForFinished(-1);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    // Untimed, as for the view: the program's first start in the run reads its libraries and
    // fonts from disk, which made the first iteration's baseline the longest and the program's
    // first figure the fastest.
    run("/dev/null");
    for (auto _ : state) {
        const double empty = run("/dev/null");
        const double full = run(file.string());
        state.SetIterationTime(std::max(1e-6, full - empty));
    }
    state.SetBytesProcessed(state.iterations() * size);
}

std::string catLine(const std::string &file) {
    return "cat " + file;
}

const std::vector<std::string> &vteCommand() {
    static const std::vector<std::string> command{"/usr/bin/xfce4-terminal",
                                                  "--disable-server",
                                                  "--geometry=" + std::to_string(benchColumns) +
                                                      "x" + std::to_string(benchRows),
                                                  "-x",
                                                  "sh",
                                                  "-c"};
    return command;
}

} // namespace

static void xtermThroughput(benchmark::State &state) {
    otherTerminal(state,
                  {"/usr/bin/xterm", "-geometry",
                   std::to_string(benchColumns) + "x" + std::to_string(benchRows), "-e", "sh",
                   "-c"},
                  catLine);
}
TIMED_BY_SIZE(xtermThroughput);

static void vteThroughput(benchmark::State &state) {
    otherTerminal(state, vteCommand(), catLine);
}
TIMED_BY_SIZE(vteThroughput);

// VTE showing a session of a tmux of the application's configuration that prints the file.
static void vteThroughTmux(benchmark::State &state) {
    if (!hasTmux()) {
        state.SkipWithError("needs tmux");
        return;
    }
    std::unique_ptr<BenchTmux> tmux;
    otherTerminal(state, vteCommand(), [&](const std::string &file) {
        tmux = std::make_unique<BenchTmux>();
        std::string line = "unset TMUX; exec " + std::string(BenchTmux::executable);
        for (const std::string &word : tmux->printing(file))
            line += " '" + word + "'";
        return line;
    });
}
TIMED_BY_SIZE(vteThroughTmux);

// The view as the application's pane shows a session: a viewer of the same tmux on a real
// pseudo-terminal, through the core's reader and the bridge, painting at most once per frame;
// timed as VTE through tmux is, from the viewer's start to its end on the screen, less the same
// for an empty file.
static void terminalThroughTmux(benchmark::State &state) {
    application();
    if (!hasTmux()) {
        state.SkipWithError("needs tmux");
        return;
    }
    timeShown(state, [](const std::string &file) {
        auto tmux = std::make_shared<BenchTmux>();
        return Launch{BenchTmux::executable,
                      tmux->printing(file),
                      {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"PATH", "/usr/bin:/bin"}},
                      tmux};
    });
}
TIMED_BY_SIZE(terminalThroughTmux);

namespace {

// What a viewer of a new session of a tmux of the application's configuration, of the view's
// size, gets while the session prints a file, read as fast as it comes from a pseudo-terminal of
// its own, and how long that took from the viewer's start to its end; empty without tmux.
struct ViewerRead {
    std::string bytes;
    double seconds = 0;
};

ViewerRead readViewer(const std::string &file) {
    ViewerRead read;
    if (!hasTmux())
        return read;
    BenchTmux tmux;
    std::vector<std::string> words{BenchTmux::executable};
    for (const std::string &word : tmux.printing(file))
        words.push_back(word);
    std::vector<char *> arguments;
    for (std::string &word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    winsize size{};
    size.ws_row = benchRows;
    size.ws_col = benchColumns;
    int pty = -1;
    const auto started = std::chrono::steady_clock::now();
    const pid_t viewer = forkpty(&pty, nullptr, nullptr, &size);
    if (viewer < 0)
        return read;
    if (viewer == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        unsetenv("TMUX");
        execv(BenchTmux::executable, arguments.data());
        _exit(127);
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(pty, buffer, sizeof buffer);
        if (got > 0)
            read.bytes.append(buffer, static_cast<std::size_t>(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break; // the viewer has gone
    }
    close(pty);
    waitpid(viewer, nullptr, 0);
    read.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return read;
}

// What the viewer gets while the session prints the 8 MiB file.
const std::string &tmuxViewerOutput() {
    static const std::string bytes = readViewer(fixtureFile(8).string()).bytes;
    return bytes;
}

} // namespace

// The floor under the pane through tmux: a viewer of the same tmux read by a loop that does
// nothing with the bytes, timed as the pane is (less the same for an empty file). tmux stops
// sending to a viewer once it falls behind, until the output ends, so a reader that keeps up gets
// every byte and takes as long as tmux takes to write them; "received" is the MiB it got.
static void tmuxViewerRead(benchmark::State &state) {
    if (!hasTmux()) {
        state.SkipWithError("needs tmux");
        return;
    }
    const std::string file = fixtureFile(static_cast<std::size_t>(state.range(0))).string();
    readViewer("/dev/null");
    double received = 0;
    for (auto _ : state) {
        const double empty = readViewer("/dev/null").seconds;
        const ViewerRead full = readViewer(file);
        received += static_cast<double>(full.bytes.size()) / 1048576.0;
        state.SetIterationTime(std::max(1e-6, full.seconds - empty));
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(file)));
    state.counters["received"] = benchmark::Counter(received, benchmark::Counter::kAvgIterations);
}
TIMED_BY_SIZE(tmuxViewerRead);

// The emulator alone on what the pane's viewer of tmux gets: the alternate screen, a scrolling
// region above the status line, erased line ends; the emulator's share of the pane's path
// without tmux's timing.
static void terminalFeedFromTmux(benchmark::State &state) {
    application();
    const std::string &bytes = tmuxViewerOutput();
    if (bytes.empty()) {
        state.SkipWithError("needs tmux");
        return;
    }
    for (auto _ : state) {
        VtScreen screen(benchRows, benchColumns);
        screen.feed(bytes);
        benchmark::DoNotOptimize(screen.cursor());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["MiB"] = static_cast<double>(bytes.size()) / 1048576.0;
}
BENCHMARK(terminalFeedFromTmux)->Unit(benchmark::kMillisecond);

// A key press through the encoder, echoed back by the "program" and painted: timed from the key
// to the paint that shows its echo, with each key a frame after the last paint, as typing is.
static void keystrokeToPaint(benchmark::State &state) {
    application();
    TerminalWidget view;
    if (!showExposed(state, view, benchColumns, benchRows))
        return;
    PaintCounter counter(view.viewport());
    std::string typed;
    view.onTyped = [&](std::string bytes) { typed += bytes; };
    std::string screenful;
    for (int row = 0; row < 40; ++row)
        screenful += "\x1b[32m$\x1b[0m some earlier output on row " + std::to_string(row) + "\r\n";
    view.feedNow(screenful);
    if (!paintedBy(state, counter, [&] { view.flushRepaint(); }))
        return;
    int keys = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer pause;
        pause.start();
        turnEventsUntil([&] { return pause.elapsed() > TerminalWidget::repaintIntervalMs; });
        const int before = counter.paints;
        state.ResumeTiming();
        QTest::keyClick(&view, Qt::Key_A);
        view.emulation()->feed(typed);
        typed.clear();
        if (!untilPainted(state, counter, before))
            break;
        ++keys;
    }
    state.counters["painted keys"] = keys;
}
BENCHMARK(keystrokeToPaint)->Unit(benchmark::kMicrosecond);

namespace {

// Runs `onPaint` before each paint of a widget.
class BeforePaint final : public QObject {
public:
    BeforePaint(QWidget *widget, std::function<void()> onPaint) : onPaint_(std::move(onPaint)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            onPaint_();
        return false;
    }

private:
    std::function<void()> onPaint_;
};

std::size_t countOf(const TerminalWidget &view, char wanted) {
    std::size_t count = 0;
    for (const TerminalWidget::VisibleRow &row : view.visibleRows())
        count += static_cast<std::size_t>(std::count(row.text.begin(), row.text.end(), wanted));
    return count;
}

} // namespace

// A key typed into the view as the application's pane shows a session: through tmux to `cat` in
// the session, whose terminal echoes it, and back through tmux to the paint that shows it; each
// key a frame after the last paint, as typing is.
static void keystrokeThroughTmux(benchmark::State &state) {
    application();
    if (!hasTmux()) {
        state.SkipWithError("needs tmux");
        return;
    }
    TerminalWidget view;
    if (!showExposed(state, view, benchColumns, benchRows))
        return;
    BenchTmux tmux;
    std::vector<std::string> arguments = tmux.printing("/dev/null");
    arguments.back() = "cat";
    auto io = std::make_shared<corvane::core::StandaloneTerminal>(
        BenchTmux::executable, arguments,
        std::map<std::string, std::string>{
            {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"PATH", "/usr/bin:/bin"}},
        std::filesystem::temp_directory_path(), view.columns(), view.rows(),
        std::chrono::seconds(1));
    auto bridge = std::make_shared<ExecutionIOBridge>(io);
    bridge->startOutput(&view, view.emulation(), [] {});
    view.onTyped = [&](std::string bytes) { bridge->send(std::move(bytes), [] {}); };
    std::size_t typed = 0;
    bool echoPainted = false;
    BeforePaint watch(view.viewport(), [&] {
        if (!echoPainted && countOf(view, 'a') >= typed)
            echoPainted = true;
    });
    int keys = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer pause;
        pause.start();
        turnEventsUntil([&] { return pause.elapsed() > TerminalWidget::repaintIntervalMs; });
        ++typed;
        echoPainted = false;
        state.ResumeTiming();
        QTest::keyClick(&view, Qt::Key_A);
        if (!runEventsUntil([&] { return echoPainted; })) {
            state.SkipWithError("the echo was never painted");
            break;
        }
        ++keys;
    }
    state.counters["painted keys"] = keys;
    bridge.reset();
    io.reset();
}
BENCHMARK(keystrokeThroughTmux)->Unit(benchmark::kMicrosecond);
