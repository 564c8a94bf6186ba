// The saved window and workspace state, read from the database's UI-state table at start: any
// bytes read as a state or as none, never a crash, and a state read is written so that it reads
// the same, or the first save after a start would change what the user left. Every path of the
// workspace goes through StoredPathText, whose decoding of any text is kept by its encoding.
// The whole input is tried as a window state, as a workspace state and as one stored path.
#include "CorvaneUI/Files/Workspace/StoredPathText.h"
#include "CorvaneUI/Files/Workspace/WorkspaceSavedState.h"
#include "CorvaneUI/WindowModel/WindowState.h"
#include "FuzzInput.h"

#include "model/Json.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace corvane;
using ui::WindowState;
using ui::WorkspaceSavedState;

namespace {

void fail(const char *what) {
    std::fprintf(stderr, "saved window state: %s\n", what);
    std::abort();
}

void tryWindow(std::string_view text) {
    const std::optional<WindowState> read = WindowState::decoded(text);
    if (!read)
        return;
    std::string written;
    try {
        written = read->encoded();
    } catch (const EncodingError &) {
        fail("a state read could not be written");
    }
    const std::optional<WindowState> again = WindowState::decoded(written);
    if (!again)
        fail("the state written does not read");
    if (*again != *read)
        fail("the state written reads as another state");
}

void tryWorkspace(std::string_view text) {
    std::optional<WorkspaceSavedState> read;
    try {
        read = WorkspaceSavedState::fromJson(json::parse(text));
    } catch (const std::exception &) {
        return;
    }
    std::string written;
    try {
        written = json::dump(read->toJson());
    } catch (const std::exception &) {
        fail("a workspace state read could not be written");
    }
    try {
        if (WorkspaceSavedState::fromJson(json::parse(written)) != *read)
            fail("the workspace state written reads as another state");
    } catch (const std::exception &) {
        fail("the workspace state written does not read");
    }
}

void tryPath(std::string_view text) {
    const std::string path = ui::StoredPathText::decoded(text);
    const std::string stored = ui::StoredPathText::encoded(path);
    if (ui::StoredPathText::decoded(stored) != path)
        fail("a stored path reads back as another path");
    if (!stored.empty() && stored.front() != '\0' && stored != path)
        fail("a path kept as it is was changed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    tryWindow(input.text());
    tryWorkspace(input.text());
    tryPath(input.text());
    return 0;
}
