// The index file opened at start, as a disk, a crash or another program may leave it: any bytes
// as "corvane.sqlite" (without its log) are opened, checked, listed and written once, the way
// start-up does, never with a crash or a hang. A refusal at the opening or the check is the
// index's own error naming the file, as not a database or damaged (or of a cause the disk
// itself gives, which a scratch folder never has: no space, not permitted), so that the screen
// says what to do. The whole input is the file.
#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/System/SystemClock.h"
#include "FuzzInput.h"
#include "ScratchFolder.h"

#include "model/CorvaneError.h"
#include "model/SessionFilter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace corvane;
using Fault = CorvaneError::DatabaseUnavailable::Fault;

namespace {

void fail(const char *what, const std::string &detail = {}) {
    std::fprintf(stderr, "index open: %s %s\n", what, detail.c_str());
    std::abort();
}

// A folder of this process's own for the index file.
const std::filesystem::path &scratch() {
    static const std::filesystem::path &folder = []() -> const std::filesystem::path & {
        const auto &made = fuzz::scratchFolder("fuzz-index-open");
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

std::filesystem::path placed(const fuzz::FuzzInput &input) {
    const std::filesystem::path file = scratch() / "corvane.sqlite";
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        std::filesystem::remove(file.string() + suffix);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(input.text().data(), static_cast<std::streamsize>(input.text().size()));
    return file;
}

void checkRefusal(const CorvaneError &error, const std::filesystem::path &file) {
    const auto *unusable = error.as<CorvaneError::DatabaseUnavailable>();
    if (!unusable)
        fail("refused with another error:", error.what());
    if (unusable->file != file)
        fail("the refusal does not name the file:", error.what());
    if (unusable->fault != Fault::damaged && unusable->fault != Fault::notADatabase)
        fail("the refusal is not worded as damaged or not a database:", unusable->underlying);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    const std::filesystem::path file = placed(input);
    std::optional<core::CorvaneDatabase> database;
    try {
        database = core::CorvaneDatabase::open(file);
        database->verify();
    } catch (const CorvaneError &error) {
        checkRefusal(error, file);
        return 0;
    } catch (const std::exception &error) {
        fail("refused with an exception of another kind:", error.what());
    }
    // Damage the check does not look for (an index that disagrees with its table, a value of
    // another type) may still fail a read or a write; it must fail as an error, not worse.
    core::SQLiteSessionStore store(std::move(*database), std::make_shared<core::SystemClock>());
    try {
        // The sidebar's list: every session, newest first.
        (void)store.sessions(SessionFilter({}, std::nullopt, std::nullopt, false, false, false,
                                           false, false, SessionFilter::Sort::lastActivity, true,
                                           std::nullopt));
    } catch (const std::exception &) {
    }
    try {
        store.setUIState(Bytes{'{', '}'}, "fuzz");
    } catch (const std::exception &) {
    }
    return 0;
}
