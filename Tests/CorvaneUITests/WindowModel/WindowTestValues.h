#pragma once

#include "Browser/SummaryFixture.h"
#include "CommonTestValues.h"
#include "WindowModel/SessionRows.h"

#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "model/Date.h"
#include "model/ProjectKey.h"
#include "model/ProviderAvailability.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <string>
#include <vector>

// Small values the window tests build and read again.
namespace corvane::ui::testing {

inline std::vector<std::string> keysOf(const std::vector<SessionSummary> &sessions) {
    std::vector<std::string> keys;
    for (const SessionSummary &session : sessions)
        keys.push_back(session.key().rawValue());
    return keys;
}

inline std::vector<std::string> texts(const std::vector<SessionKey> &keys) {
    std::vector<std::string> result;
    for (const SessionKey &k : keys)
        result.push_back(k.rawValue());
    return result;
}

// A listed session named after its key.
inline SessionSummary row(const std::string &k, bool pinned = false) {
    return SessionRow{.key = k, .isPinned = pinned, .name = k}.summary();
}

// The key of the window's front session, "none" without one.
inline std::string frontKey(const AppModel &window) {
    return window.tabs().openSession() ? window.tabs().openSession()->key().rawValue() : "none";
}

// An agent that can resume its conversations.
inline ProviderAvailability installed() {
    return ProviderAvailability::installed("/bin/agent", "2.1.0", ProviderCapabilities::resume());
}

// A folder on this computer.
inline ProjectKey local(const std::string &path) {
    return ProjectKey::withCanonicalPath(std::nullopt, path);
}

} // namespace corvane::ui::testing
