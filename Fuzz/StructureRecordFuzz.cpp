// The prompt tables' structure record, which the upkeep reads to judge whether a table is worth
// merging whole: any bytes give no pieces or pieces that add up, never a crash or a read past
// the record. A record that reads keeps to FTS5's bounds, and every piece holds a page at least.
#include "CorvaneCore/Database/PromptIndexMerging.h"
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>

using namespace corvane;
namespace promptIndexMerging = core::promptIndexMerging;

namespace {

void fail(const char *what) {
    std::fprintf(stderr, "structure record: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    const auto pieces = promptIndexMerging::piecesOf(input.bytes());
    if (!pieces)
        return 0;
    if (pieces->levels > 2000 || pieces->count > 2000)
        fail("more levels or pieces than FTS5 reads");
    if (pieces->pages < pieces->count)
        fail("a piece without a page");
    if (pieces->largestPages > pieces->pages || (pieces->count > 0) != (pieces->largestPages > 0))
        fail("the largest piece does not fit the pages");
    return 0;
}
