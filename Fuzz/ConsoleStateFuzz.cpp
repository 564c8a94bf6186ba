// The phone console's stored records: its state file ("state.json" of its folder) and its log
// (one data value of the user defaults). Any bytes read as a record or as none, never a crash,
// and a record read is written back so that it reads the same. The whole input is tried as
// both.
#include "CorvaneUI/Phone/PhoneConsoleRecords.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "FuzzInput.h"
#include "ScratchFolder.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace corvane;
namespace PhoneConsoleLog = ui::PhoneConsoleLog;
using ui::PhoneConsoleState;

namespace {

void fail(const char *what) {
    std::fprintf(stderr, "console state: %s\n", what);
    std::abort();
}

// A folder of this process's own for the files the records are read from.
const std::filesystem::path &scratch() {
    static const std::filesystem::path &folder = []() -> const std::filesystem::path & {
        const auto &made = fuzz::scratchFolder("fuzz-console-state");
        std::filesystem::create_directories(made / "read");
        std::filesystem::create_directories(made / "written");
        return made;
    }();
    return folder;
}

void tryState(const fuzz::FuzzInput &input) {
    {
        std::ofstream file(scratch() / "read" / PhoneConsoleState::fileName,
                           std::ios::binary | std::ios::trunc);
        file.write(input.text().data(), static_cast<std::streamsize>(input.text().size()));
    }
    const std::optional<PhoneConsoleState> state = PhoneConsoleState::read(scratch() / "read");
    if (!state)
        return;
    state->write(scratch() / "written");
    if (PhoneConsoleState::read(scratch() / "written") != state)
        fail("the state written reads otherwise");
}

void tryLog(const fuzz::FuzzInput &input) {
    static ui::DefaultsStore defaults((scratch() / "defaults.json").string());
    defaults.setData(PhoneConsoleLog::key,
                     QByteArray(input.text().data(), static_cast<qsizetype>(input.text().size())));
    const std::vector<PhoneConsoleLog::Entry> log = PhoneConsoleLog::read(&defaults);
    if (log.size() > PhoneConsoleLog::limit)
        fail("the log read holds more entries than it keeps");
    if (log.empty())
        return;
    PhoneConsoleLog::write(log, &defaults);
    const std::vector<PhoneConsoleLog::Entry> back = PhoneConsoleLog::read(&defaults);
    if (back.size() != log.size())
        fail("the log written reads as another number of entries");
    for (std::size_t at = 0; at < log.size(); ++at)
        if (back[at].id != log[at].id || back[at].text != log[at].text)
            fail("the log written reads as other entries");
    // A time read may be rounded once to what the log can hold, and then stays.
    PhoneConsoleLog::write(back, &defaults);
    if (PhoneConsoleLog::read(&defaults) != back)
        fail("the log written twice reads otherwise");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    tryState(input);
    tryLog(input);
    return 0;
}
