// The application's pane against tmux itself: a real tmux server of the application's
// configuration runs a session whose program prints what the input says and redraws when its
// size changes; the pane shows the session through a tmux client in a pseudo-terminal, whose
// output reaches the pane's screen the way the application's does (see PaneAgainstTmux.h). After
// every step, once tmux is quiet, every row of the pane's screen must equal tmux's capture of the
// pane (text, wide characters, attributes, colours) and the cursor must stand where tmux's does.
//
// The input: the first three bytes choose the pane's columns, 10 + (byte % 151), its rows,
// 3 + (byte % 48), and how the program redraws, byte % 3 (not at all, as Claude Code does, as a
// log-update renderer does). Then steps, each chosen by a byte, byte % 8:
//   0-2  the program prints the next (count + 1) bytes, count being the byte after the choice
//   3    a shell opens or closes below the pane: its rows become 3 + (next byte % 48)
//   4    the window is resized: columns and rows from the next two bytes, as above
//   5    the view's room changes twice before the size settles (columns and rows from two bytes,
//        then the program prints (count + 1) bytes, then columns and rows from two more), as
//        when a layout passes through another size
//   6    the lines the program redraws above its input box: (count + 1) bytes
//   7    how the program redraws: next byte % 3
// A step that runs out of input takes what is left. At most `maxSteps` steps run.
#include "FuzzInput.h"
#include "Support/PaneAgainstTmux.h"

#include "CorvaneUI/Terminal/Utf8.h"

#include <QCoreApplication>

#include <wchar.h>

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

using corvane::testing::PaneAgainstTmux;

namespace {

constexpr int maxSteps = 24;

// The bridge answers on the main thread; nothing else of Qt is used. Kept to the end of the
// process but for the corpus runner, which lets go of it in the teardown.
QCoreApplication *application = nullptr;

void ensureApplication() {
    static int argc = 1;
    static char name[] = "fuzz_pane_against_tmux";
    static char *argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        application = new QCoreApplication(argc, argv);
}

// The input read a byte or a run of bytes at a time; past its end every byte reads as 0 and
// every run as empty.
class Steps {
public:
    explicit Steps(std::string_view input) : input_(input) {}

    bool done() const { return at_ >= input_.size(); }
    std::uint8_t byte() { return done() ? 0 : static_cast<std::uint8_t>(input_[at_++]); }
    std::string_view run() {
        const std::size_t count = std::size_t{byte()} + 1;
        const std::string_view out = input_.substr(std::min(at_, input_.size()), count);
        at_ += out.size();
        return out;
    }
    int columns() { return 10 + byte() % 151; }
    int rows() { return 3 + byte() % 48; }
    PaneAgainstTmux::Redraw redraw() { return static_cast<PaneAgainstTmux::Redraw>(byte() % 3); }

private:
    std::string_view input_;
    std::size_t at_ = 0;
};

// Characters the pane does not lay out as tmux does, left out of what the program prints (as
// "?"): a zero-width joiner, after which tmux 3.3 puts the next character into the joiner's cell
// (the pane, as libvterm, keeps characters apart), and marks of no width for tmux that libvterm
// does not know as marks; only the long-standing marks and the variation selectors stay.
bool laidOutApart(char32_t c) {
    if (c == 0x200D)
        return true;
    static const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    if (!utf8 || ::wcwidth(static_cast<wchar_t>(c)) != 0)
        return false;
    const bool knownMark = (c >= 0x300 && c < 0x370) || (c >= 0x20D0 && c < 0x2100) ||
                           (c >= 0xFE00 && c < 0xFE10) || (c >= 0xFE20 && c < 0xFE30);
    return !knownMark;
}

// What the program prints, less a way past tmux (a DCS that begins "tmux;" goes straight to the
// client's terminal, as passthrough is on for the agents' clipboard, where tmux's capture never
// holds it) and less the characters laid out apart.
std::string printable(std::string_view bytes) {
    std::string out;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
        const std::string_view character = bytes.substr(at, length);
        const std::u32string decoded = corvane::ui::utf8::decode(character);
        const bool whole =
            length > 1 && character.size() == length && decoded.size() == 1 && decoded[0] != 0xFFFD;
        out += whole && laidOutApart(decoded[0]) ? std::string_view("?") : character;
        at += character.size();
    }
    for (std::size_t at = out.find("tmux;"); at != std::string::npos; at = out.find("tmux;", at))
        out[at + 3] = 'X';
    return out;
}

void settle(PaneAgainstTmux &pane, int step, const char *what) {
    if (const auto difference = pane.settle()) {
        std::fprintf(stderr, "pane against tmux: after step %d (%s): %s\n%s", step, what,
                     difference->c_str(), pane.sideBySide().c_str());
        std::abort();
    }
}

} // namespace

extern "C" void corvaneFuzzTeardown() {
    delete std::exchange(application, nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (PaneAgainstTmux::installedTmux().empty())
        return 0;
    ensureApplication();
    Steps steps(corvane::fuzz::FuzzInput(data, size).text());
    int columns = steps.columns();
    const int rows = steps.rows();
    const auto redraw = steps.redraw();
    PaneAgainstTmux pane(CORVANE_PANE_PLAYER, columns, rows);
    pane.setRedraw(redraw);
    settle(pane, 0, "attached");
    for (int step = 1; step <= maxSteps && !steps.done(); ++step) {
        switch (steps.byte() % 8) {
        case 0:
        case 1:
        case 2:
            pane.print(printable(steps.run()));
            settle(pane, step, "printed");
            break;
        case 3: {
            const int shellRows = steps.rows();
            pane.resizeView(columns, shellRows);
            settle(pane, step, "a shell opened or closed below");
            break;
        }
        case 4: {
            columns = steps.columns();
            pane.resizeView(columns, steps.rows());
            settle(pane, step, "the window resized");
            break;
        }
        case 5: {
            const int firstColumns = steps.columns();
            const int firstRows = steps.rows();
            const std::string meanwhile = printable(steps.run());
            columns = steps.columns();
            pane.resizeViewTwice(firstColumns, firstRows, meanwhile, columns, steps.rows());
            settle(pane, step, "the view took two sizes while the program printed");
            break;
        }
        case 6:
            pane.setLines(steps.run());
            break;
        case 7:
            pane.setRedraw(steps.redraw());
            break;
        }
    }
    if (pane.tmuxsOwnDifferences() > 0)
        std::fprintf(stderr,
                     "pane against tmux: tmux wrote its client other than it held %d times\n",
                     pane.tmuxsOwnDifferences());
    return 0;
}
