// The quick switcher over a heavy user's index (20,000 sessions, 1,000,000 prompts): from one
// keystroke in the search field to the panel's rows painted, the field's wait before it asks the
// store left out (it is a fixed 120 ms after the last key, run here on a manual clock). Reported:
// the median, the 95th percentile and the worst of a word typed letter by letter, and the longest
// slice of main-thread work between the key and the paint (the store is asked off the main
// thread).
//
// Two indexes: a small fixed vocabulary that nearly every prompt draws on, so that every prefix
// matches a large part of the index (the hardest case for ranked search), and one closer to real
// use: tens of thousands of words drawn by rank (a few very often, most rarely), with code
// identifiers and file paths among them, and prompts mostly short with a long tail of pasted
// text. The first index is kept in CORVANE_BENCHMARK_SWITCHER_DATABASE when that is set, the
// second beside it with ".realistic" before the extension, so that later runs skip filling them.

#include "CorvaneUI/App/FirstStop.h"
#include "CorvaneUI/App/IndexStatus.h"
#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/Switcher/SessionSwitcherModel.h"
#include "CorvaneUI/Views/Switcher/SessionSwitcherView.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/WindowPeers.h"
#include "CorvaneUI/WindowModel/WindowSwitcher.h"
#include "Support/ManualSleeper.h"

#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include "Support/ManualClock.h"

#include "BenchmarkApplication.h"
#include "FramePercentile.h"
#include "Painting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <unistd.h>

using namespace corvane;
using namespace corvane::ui;
using corvane::benchmarks::application;
using corvane::benchmarks::percentile;

namespace {

constexpr int switcherSessions = 20'000;
constexpr int switcherPrompts = 1'000'000;
constexpr int sessionsPerCommit = 200;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A small linear congruential generator, so that every run writes the same index.
class Draws {
public:
    explicit Draws(std::uint64_t seed) : state_(seed) {}
    // The generator's whole next state.
    std::uint64_t step() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return state_;
    }
    std::uint64_t next() { return step() >> 33; }
    // A fraction in [0, 1).
    double fraction() { return static_cast<double>(next()) / static_cast<double>(1ULL << 31); }
    std::size_t below(std::size_t count) { return static_cast<std::size_t>(next() % count); }

private:
    std::uint64_t state_;
};

// A fixed vocabulary walked by a small linear congruential generator: every run writes the same
// prompts, common words often and the rest of the vocabulary now and then.
class PromptText {
public:
    std::string next(int words) {
        static constexpr std::array vocabulary{
            "please",  "fix",      "the",      "failing", "test",     "in",        "parser",
            "add",     "a",        "cache",    "for",     "database", "migration", "rename",
            "window",  "layout",   "why",      "does",    "token",    "refresh",   "timeout",
            "merge",   "branch",   "deploy",   "script",  "docker",   "memory",    "thread",
            "request", "response", "endpoint", "schema",  "review",   "commit",    "query",
            "index",   "login",    "session",  "button",  "style",    "config",    "release"};
        std::string text;
        for (int word = 0; word < words; ++word) {
            const std::uint64_t state = draws_.step();
            const auto pick = static_cast<std::size_t>((state >> 33) % (vocabulary.size() * 3));
            if (word > 0)
                text += ' ';
            // Two draws in three are plain words; the rest are identifiers seen rarely.
            if (pick < vocabulary.size() * 2)
                text += vocabulary[pick % vocabulary.size()];
            else
                text += "ident" + std::to_string((state >> 20) % 50'000);
        }
        return text;
    }

private:
    Draws draws_{20261219};
};

// Prompts over a vocabulary shaped like real agent prompts: common English and programming words
// at the top ranks, then made-up words, camel-case and snake-case identifiers, file paths,
// numbered names and error codes; a word of rank r is drawn with weight 1 / r.
class RealisticPromptText {
public:
    RealisticPromptText() {
        static constexpr std::array common{
            "the",        "to",        "and",       "a",        "in",      "is",        "it",
            "of",         "this",      "that",      "for",      "you",     "can",       "we",
            "please",     "fix",       "add",       "test",     "file",    "error",     "not",
            "with",       "on",        "be",        "should",   "use",     "make",      "when",
            "function",   "code",      "now",       "run",      "tests",   "but",       "what",
            "why",        "does",      "how",       "change",   "update",  "new",       "if",
            "so",         "all",       "from",      "as",       "are",     "there",     "do",
            "let",        "me",        "see",       "check",    "build",   "failing",   "import",
            "type",       "value",     "return",    "class",    "method",  "call",      "data",
            "list",       "string",    "number",    "object",   "api",     "server",    "client",
            "request",    "response",  "config",    "database", "query",   "table",     "column",
            "index",      "cache",     "session",   "user",     "login",   "token",     "refresh",
            "timeout",    "retry",     "migration", "schema",   "model",   "view",      "button",
            "layout",     "style",     "window",    "page",     "route",   "endpoint",  "handler",
            "parser",     "lexer",     "compiler",  "memory",   "thread",  "lock",      "async",
            "await",      "promise",   "callback",  "event",    "loop",    "queue",     "worker",
            "deploy",     "release",   "branch",    "merge",    "commit",  "rebase",    "review",
            "docker",     "container", "image",     "volume",   "network", "port",      "proxy",
            "script",     "command",   "shell",     "path",     "folder",  "directory", "log",
            "warning",    "crash",     "bug",       "issue",    "feature", "refactor",  "rename",
            "move",       "delete",    "remove",    "create",   "write",   "read",      "open",
            "close",      "save",      "load",      "parse",    "format",  "print",     "output",
            "input",      "argument",  "option",    "flag",     "default", "missing",   "wrong",
            "works",      "broken",    "again",     "still",    "instead", "also",      "just",
            "only",       "first",     "last",      "next",     "before",  "after",     "into",
            "because",    "which",     "where",     "then",     "than",    "more",      "less",
            "identifier", "identity",  "ideas",     "idea",     "provide", "inside",    "override",
            "side",       "wide",      "hide",      "guide",    "decide",  "video",     "valid"};
        static constexpr std::array onsets{"",   "b",  "c",  "d",  "f",  "g",  "h",  "j",  "k",
                                           "l",  "m",  "n",  "p",  "r",  "s",  "t",  "v",  "w",
                                           "z",  "br", "cr", "dr", "fr", "gr", "pr", "tr", "st",
                                           "sp", "sl", "ch", "sh", "th", "pl", "cl", "bl", "qu"};
        static constexpr std::array vowels{"a", "e", "i", "o", "u", "ai", "ea", "ou", "io", "ee"};
        static constexpr std::array codas{"",  "",   "",   "n",  "r",  "s", "t", "l",
                                          "m", "nd", "st", "ng", "ck", "x", "rt"};
        Draws draws(20261220);
        auto madeUp = [&] {
            std::string word;
            const std::size_t syllables = 1 + draws.below(4);
            for (std::size_t i = 0; i < syllables; ++i) {
                word += onsets[draws.below(onsets.size())];
                word += vowels[draws.below(vowels.size())];
                word += codas[draws.below(codas.size())];
            }
            return word;
        };
        std::vector<std::string> words(common.begin(), common.end());
        std::unordered_set<std::string> seen(words.begin(), words.end());
        while (words.size() < 24'000) {
            auto word = madeUp();
            if (word.size() >= 2 && seen.insert(word).second)
                words.push_back(std::move(word));
        }
        // Below the common words, every kind mixed by rank.
        vocabulary_.assign(words.begin(), words.begin() + common.size());
        auto anyWord = [&] { return words[draws.below(words.size() / 4)]; };
        auto capitalised = [](std::string word) {
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
            return word;
        };
        static constexpr std::array extensions{".cpp", ".h",    ".ts", ".py",  ".rs",
                                               ".go",  ".json", ".md", ".tsx", ".yaml"};
        static constexpr std::array roots{"src/", "Sources/", "lib/", "app/", "tests/", "./"};
        for (std::size_t rank = common.size(); rank < words.size() + 16'000; ++rank) {
            const double kind = draws.fraction();
            if (kind < 0.55 && rank < words.size()) {
                vocabulary_.push_back(words[rank]);
            } else if (kind < 0.70) {
                vocabulary_.push_back(anyWord() + capitalised(anyWord()) +
                                      (draws.below(3) == 0 ? capitalised(anyWord()) : ""));
            } else if (kind < 0.80) {
                vocabulary_.push_back(anyWord() + "_" + anyWord());
            } else if (kind < 0.92) {
                vocabulary_.push_back(roots[draws.below(roots.size())] + anyWord() + "/" +
                                      anyWord() + extensions[draws.below(extensions.size())]);
            } else if (kind < 0.97) {
                vocabulary_.push_back(anyWord() + std::to_string(draws.below(1000)));
            } else {
                vocabulary_.push_back("E" + std::to_string(1000 + draws.below(9000)));
            }
        }
        double total = 0;
        for (std::size_t rank = 1; rank <= vocabulary_.size(); ++rank) {
            total += 1.0 / static_cast<double>(rank);
            cumulative_.push_back(total);
        }
    }

    // One prompt: mostly a short request, a third a paragraph, a few a long paste.
    std::string next() {
        const double shape = draws_.fraction();
        const std::size_t words = shape < 0.60   ? 2 + draws_.below(24)
                                  : shape < 0.92 ? 25 + draws_.below(66)
                                                 : 90 + draws_.below(211);
        std::string text;
        for (std::size_t word = 0; word < words; ++word) {
            if (word > 0)
                text += draws_.below(12) == 0 ? ", " : " ";
            const double at = draws_.fraction() * cumulative_.back();
            const auto rank = static_cast<std::size_t>(
                std::upper_bound(cumulative_.begin(), cumulative_.end(), at) - cumulative_.begin());
            text += vocabulary_[std::min(rank, vocabulary_.size() - 1)];
        }
        return text;
    }

private:
    std::vector<std::string> vocabulary_;
    std::vector<double> cumulative_;
    Draws draws_{20261221};
};

enum class Corpus { fewWords, realistic };

// The index file, removed at the end unless it is to be kept.
struct IndexFile {
    std::filesystem::path path;
    bool kept = false;
    explicit IndexFile(Corpus corpus) {
        const char *named = std::getenv("CORVANE_BENCHMARK_SWITCHER_DATABASE");
        if (named && *named) {
            path = named;
            kept = true;
        } else {
            path = std::filesystem::temp_directory_path() /
                   ("corvane-switcher-bench-" + std::to_string(::getpid()) + ".sqlite");
        }
        if (corpus == Corpus::realistic)
            path.replace_filename(path.stem().string() + ".realistic" + path.extension().string());
    }
    ~IndexFile() {
        if (kept)
            return;
        std::error_code ignored;
        for (const char *suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path.string() + suffix, ignored);
    }
};

std::unique_ptr<core::SQLiteSessionStore> filledStore(Corpus corpus, const IndexFile &index,
                                                      std::shared_ptr<ManualClock> clock) {
    {
        const std::filesystem::path &file = index.path;
        const bool filled = std::filesystem::exists(file);
        auto made =
            std::make_unique<core::SQLiteSessionStore>(core::CorvaneDatabase::open(file), clock);
        if (filled)
            return made;
        PromptText prompts;
        RealisticPromptText realisticPrompts;
        const double now = 1'788'000'000;
        const auto instance = ProviderInstance::local(ProviderID::claudeCode);
        const int perSession = switcherPrompts / switcherSessions;
        for (int first = 0; first < switcherSessions; first += sessionsPerCommit) {
            std::vector<DiscoveredSession> sessions;
            std::vector<QueryChunk> chunks;
            core::ProjectsByFolder projects;
            for (int i = first; i < first + sessionsPerCommit; ++i) {
                const std::string id = "switch-" + std::to_string(i);
                const std::string folder = "/home/dev/work/app-" + std::to_string(i % 300);
                projects.emplace(folder, ProjectRef{folder, folder, folder + "/.git",
                                                    folder + "/.git", false, std::nullopt});
                const auto key = SessionKey::session(ProviderID::claudeCode, ProviderSessionID(id));
                const Date last = date::fromSecondsSince1970(now - 600.0 * i);
                sessions.push_back(DiscoveredSession{
                    key, ProviderID::claudeCode, ProviderSessionID(id), folder, std::nullopt,
                    "/home/dev/.claude/projects/" + id + ".jsonl", std::nullopt, "main", last, last,
                    SessionOrigin::interactive, SessionAvailability::ok, std::nullopt});
                QueryChunk chunk;
                chunk.source = QuerySource{"claude:transcript:" + id, ProviderID::claudeCode,
                                           QuerySource::Kind::transcript,
                                           "/home/dev/.claude/projects/" + id + ".jsonl"};
                chunk.mode = QueryChunk::Mode::replaceAll;
                std::vector<UserQuery> list;
                for (int n = 0; n < perSession; ++n)
                    list.emplace_back(n,
                                      corpus == Corpus::realistic
                                          ? realisticPrompts.next()
                                          : prompts.next(6 + (n * 7 + i) % 30),
                                      std::nullopt, last);
                chunk.queries.emplace(key, std::move(list));
                chunk.cursor.inode = static_cast<std::uint64_t>(i + 1);
                chunks.push_back(std::move(chunk));
            }
            made->apply(
                DiscoveryBatch(std::move(sessions), std::move(chunks), IndexCursor{}, false, {}),
                instance, projects, IndexCursor{date::fromSecondsSince1970(now), std::nullopt});
        }
        return made;
    }
}

core::SQLiteSessionStore &switcherStore(std::shared_ptr<ManualClock> clock,
                                        Corpus corpus = Corpus::fewWords) {
    if (corpus == Corpus::realistic) {
        static IndexFile index(Corpus::realistic);
        static auto store = filledStore(Corpus::realistic, index, clock);
        return *store;
    }
    static IndexFile index(Corpus::fewWords);
    static auto store = filledStore(Corpus::fewWords, index, clock);
    return *store;
}

struct NoPeers : WindowPeers {
    bool isTerminating() const override { return false; }
    AppModel *modelShowing(const SessionKey &) const override { return nullptr; }
    std::vector<AppModel *> modelsInOrder() const override { return {}; }
};

// One window over the big index, with the switcher panel over its content; no runner.
struct SwitcherWindow {
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(Date(std::chrono::seconds(1'788'000'000)));
    ManualSleeper sleeper{*clock};
    Background background{4};
    IndexStatus indexStatus{true};
    WelcomeState welcome{nullptr};
    FirstStop firstStop{nullptr};
    OpenSessions openSessions;
    NoPeers peers;
    std::unique_ptr<AppModel> app;
    QWidget host;
    SessionSwitcherView *view = nullptr;

    explicit SwitcherWindow(Corpus corpus) {
        WindowContext context;
        context.store = &switcherStore(clock, corpus);
        context.clock = clock.get();
        context.sleeper = &sleeper;
        context.background = &background;
        context.indexStatus = &indexStatus;
        context.welcome = &welcome;
        context.firstStop = &firstStop;
        context.openSessions = &openSessions;
        context.home = "/home/dev";
        app = std::make_unique<AppModel>(WindowID::primary(), context);
        app->setWindows(&peers);
        host.resize(1100, 800);
        view = SessionSwitcherView::attach(host, ViewServices::switcherFacets(*app),
                                           ViewServices::switcher(*app));
        host.show();
        app->switcher().showSwitcher();
        settle();
    }
    ~SwitcherWindow() {
        delete view;
        app.reset();
        background.pool().waitForDone();
    }
    void settle() {
        for (int round = 0; round < 10; ++round) {
            background.pool().waitForDone();
            QApplication::processEvents();
        }
    }
};

struct Keystroke {
    double toPaint = 0;
    double longestSlice = 0;
    bool painted = false;
};

// What a keystroke must have painted: the panel, and its rows while it lists any (a search that
// matches nothing hides the list and shows a line saying so).
struct PanelPaints {
    corvane::benchmarks::PaintCounter panel;
    corvane::benchmarks::PaintCounter rows;
    explicit PanelPaints(SessionSwitcherView &view) : panel(&view), rows(view.list()->viewport()) {}
};

// One letter typed into the field, then the wait passed on the clock, then the loop turned
// until the store's answer is in the rows and the panel has painted them.
Keystroke type(SwitcherWindow &window, const PanelPaints &painted, QChar letter, int answersBefore,
               const int &answers) {
    Keystroke measured;
    auto slice = [&](auto &&work) {
        const auto start = Clock::now();
        work();
        measured.longestSlice = std::max(measured.longestSlice, millisecondsSince(start));
    };
    const auto start = Clock::now();
    slice([&] {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(window.view->field(), &press);
    });
    slice([&] { window.sleeper.advance(std::chrono::milliseconds(120)); });
    while (answers == answersBefore) {
        slice([] { QApplication::processEvents(); });
        // The window's thread sleeps while it waits, as in the application's event loop: a
        // thread that spun here would take a core from the search it waits for.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // The rows follow the answer on the next turn; then the panel paints.
    slice([] { QApplication::processEvents(); });
    const int panelBefore = painted.panel.paints;
    const int rowsBefore = painted.rows.paints;
    slice([&] { window.view->repaint(); });
    measured.toPaint = millisecondsSince(start);
    measured.painted = painted.panel.paints > panelBefore &&
                       (!window.view->list()->isVisible() || painted.rows.paints > rowsBefore);
    return measured;
}

} // namespace

// The words typed in both benchmarks below, letter by letter.
constexpr std::array typedWords{"database", "refresh", "migration", "timeout", "ident123"};

static void SwitcherKeystrokeToPaintedRows(benchmark::State &state, Corpus corpus) {
    application();
    SwitcherWindow window(corpus);
    PanelPaints painted(*window.view);
    if (!corvane::benchmarks::showExposed(state, window.host))
        return;
    int answers = 0;
    // An answer ends the search, whether or not it changed the rows (two prefixes that match
    // nothing give the same empty list).
    SessionSwitcherModel &switcher = window.app->switcher().switcher();
    QObject::connect(&switcher, &SessionSwitcherModel::isSearchingChanged, &window.host,
                     [&answers, &switcher] {
                         if (!switcher.isSearching())
                             ++answers;
                     });
    std::vector<double> paints;
    double longest = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        for (const char *word : typedWords) {
            window.view->field()->clear();
            window.app->switcher().switcher().setQuery("");
            window.sleeper.advance(std::chrono::milliseconds(120));
            window.settle();
            for (const char *letter = word; *letter; ++letter) {
                const Keystroke key = type(window, painted, QChar(*letter), answers, answers);
                if (!key.painted) {
                    state.SkipWithError("the panel or its rows were not painted");
                    return;
                }
                paints.push_back(key.toPaint);
                longest = std::max(longest, key.longestSlice);
            }
            rows = static_cast<std::size_t>(window.view->list()->model()->rowCount());
        }
    }
    state.counters["median_ms"] = percentile(paints, 0.5);
    state.counters["p95_ms"] = percentile(paints, 0.95);
    state.counters["worst_ms"] = percentile(paints, 1.0);
    state.counters["longest_main_thread_slice_ms"] = longest;
    state.counters["rows_last_word"] = static_cast<double>(rows);
    state.counters["keystrokes"] = static_cast<double>(paints.size());
}
BENCHMARK_CAPTURE(SwitcherKeystrokeToPaintedRows, fewWords, Corpus::fewWords)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SwitcherKeystrokeToPaintedRows, realistic, Corpus::realistic)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The store's part of the same keystrokes: the ranked search of each prefix alone, as the
// switcher asks it (its limit, no folder), on one thread. The gap to the benchmark above is the
// rest of the switcher: the event loop's hops, the folder and page matches, the rows and paint.
static void SwitcherStoreSearchPerPrefix(benchmark::State &state, Corpus corpus) {
    auto clock = std::make_shared<ManualClock>(Date(std::chrono::seconds(1'788'000'000)));
    core::SQLiteSessionStore &store = switcherStore(clock, corpus);
    constexpr int switcherLimit = 25;
    std::vector<double> searches;
    std::size_t hits = 0;
    for (auto _ : state) {
        for (const char *word : typedWords) {
            const std::string whole(word);
            for (std::size_t length = 1; length <= whole.size(); ++length) {
                const auto start = std::chrono::steady_clock::now();
                hits = store.search(whole.substr(0, length), switcherLimit).size();
                searches.push_back(millisecondsSince(start));
                benchmark::DoNotOptimize(hits);
            }
        }
    }
    state.counters["median_ms"] = percentile(searches, 0.5);
    state.counters["p95_ms"] = percentile(searches, 0.95);
    state.counters["worst_ms"] = percentile(searches, 1.0);
    state.counters["hits_last_prefix"] = static_cast<double>(hits);
}
BENCHMARK_CAPTURE(SwitcherStoreSearchPerPrefix, fewWords, Corpus::fewWords)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SwitcherStoreSearchPerPrefix, realistic, Corpus::realistic)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
