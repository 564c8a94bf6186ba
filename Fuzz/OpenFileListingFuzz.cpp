// Open File's listing of a project on another computer: the listing script's gzipped answer of
// NUL-separated paths between its sections. Any answer gives a listing or the listing's own
// error; a listing is incomplete exactly when it has a notice, and holds no empty path, nor a
// hidden one unless hidden files were asked for.
//
// Byte 0 chooses the answer: bit 0 marks it cut to the output limit, bit 1 asks for hidden
// files, and with bit 2 set the rest is the answer as it came, otherwise it is gzipped here.
#include "CorvaneCore/Files/ProjectFileLister.h"
#include "CorvaneCore/Remote/Files/RemoteFileScripts.h"
#include "FuzzInput.h"
#include "MirrorTestSupport.h"
#include "model/ProjectFileError.h"

#include <cstdio>
#include <cstdlib>

using namespace corvane;
using namespace corvane::core;

namespace {

void fail(const char *what) {
    std::fprintf(stderr, "open file listing: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    const bool truncated = (input.front() & 1) != 0;
    const bool showingHidden = (input.front() & 2) != 0;
    const bool raw = (input.front() & 4) != 0;
    RemoteRunResult result;
    result.output = raw ? input.rest().bytes() : testing::gzipped(input.rest().text());
    result.isTruncated = truncated;
    try {
        const ProjectFileListing listing =
            RemoteFileScripts::parseProjectList(result, "CORVANE_LIST_0123", showingHidden);
        if (listing.isComplete == listing.notice.has_value())
            fail("a listing's notice and its completeness disagree");
        for (const std::string &path : listing.paths) {
            if (path.empty())
                fail("an empty path");
            if (!showingHidden && ProjectFileLister::isHiddenPath(path))
                fail("a hidden path listed though hidden files were not asked for");
        }
    } catch (const ProjectFileError &) {
    }
    return 0;
}
