/*
 * Answers requests for a computer's files from a map the test fills, keyed by the computer's raw
 * id, and keeps the order of the requests.
 */
#pragma once

#include "Machines/PublishedMachines.h"

#include "CorvaneCore/Files/ProjectFileSystem.h"
#include "Support/FakeProjectFileSystem.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::ui::testing {

using corvane::testing::FakeProjectFileSystem;

// Computers whose statuses the test publishes, each offering the files it was given.
class FileMachines final : public PublishedMachines {
public:
    std::shared_ptr<core::ProjectFileSystem> files(const MachineID &machine) override {
        std::lock_guard guard(lock);
        // Recorded before the lookup, so a computer that offers nothing, and gets null, is listed
        // too.
        asked.push_back(machine);
        auto found = offered.find(machine.rawValue());
        return found == offered.end() ? nullptr : found->second;
    }

    std::map<std::string, std::shared_ptr<core::ProjectFileSystem>> offered;
    std::vector<MachineID> asked;
};

} // namespace corvane::ui::testing
