#pragma once

#include "CorvaneUI/Views/Workspace/LinkDestinations.h"

#include "CorvaneCore/Files/FileLink.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace corvane::ui::testing {

// The window's own carrier of link destinations, over a desktop that records what reached its
// opener and file manager instead of starting anything. Paths go to `copied`, which the test
// may share with the window's own copying.
struct RecordedDesktop {
    std::vector<std::string> &copied;
    std::vector<std::string> opened{};
    std::vector<std::filesystem::path> revealed{};

    std::function<bool(const core::FileLink::Destination &)> carrier() {
        LinkDestinations::Desktop desktop;
        desktop.open = [this](const std::string &url) {
            opened.push_back(url);
            return true;
        };
        desktop.reveal = [this](const std::filesystem::path &item) {
            revealed.push_back(item);
            return true;
        };
        desktop.copyText = [this](const std::string &text) { copied.push_back(text); };
        return [desktop](const core::FileLink::Destination &destination) {
            return LinkDestinations::carryOut(destination, desktop);
        };
    }
    bool untouched() const { return opened.empty() && revealed.empty(); }
};

} // namespace corvane::ui::testing
