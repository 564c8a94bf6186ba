// What a tmux client's output puts on its session's screen, fed in slices: any bytes pass in
// order, none changed or repeated, and what is kept back stays within its bound. A viewer that
// follows another resets the screen at most once, and shows nothing before it does.
#include "CorvaneCore/Execution/HostedViewerOutput.h"
#include "FuzzInput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace corvane;
using core::HostedViewerOutput;

namespace {

void fail(const char *what) {
    std::fprintf(stderr, "hosted viewer output: %s\n", what);
    std::abort();
}

} // namespace

// The first byte chooses whether the viewer follows another (its low bit) and the slice size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    if (input.empty())
        return 0;
    const bool redraws = (input.front() & 1) != 0;
    const std::size_t slice = 1 + (input.front() >> 1) % 64;
    const Bytes output = input.rest().bytes();

    HostedViewerOutput viewer(redraws);
    Bytes shown;
    int resets = 0;
    for (Bytes piece : input.rest().slices(slice)) {
        const auto passed = viewer.pass(std::move(piece));
        if (passed.resetsFirst) {
            if (!redraws || !shown.empty())
                fail("a reset from a first viewer, or after the screen was drawn on");
            ++resets;
        }
        if (redraws && resets == 0 && !passed.bytes.empty())
            fail("output of a following viewer before its reset");
        shown.insert(shown.end(), passed.bytes.begin(), passed.bytes.end());
    }
    if (resets > 1)
        fail("more than one reset");
    if (shown.size() > output.size() || !std::equal(shown.begin(), shown.end(), output.begin()))
        fail("what reached the screen is not the output as it came");
    if (output.size() - shown.size() > HostedViewerOutput::keptBeforeDrawing)
        fail("more kept back than its bound");
    return 0;
}
