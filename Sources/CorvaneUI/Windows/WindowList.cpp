/*
 * Turns the stored window state into a WindowList, and a list of identities back into text. read()
 * fetches both keys through offMain(), then decodes them with decoded() and decodedFlag() once
 * that work is done. A missing row, bad text and a failed read all give defaults, but only the
 * failed read sets `unreadable`, which WindowRegistry checks before it writes.
 */
#include "CorvaneUI/Windows/WindowList.h"

#include "CorvaneUI/Kit/MainTask.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "model/Bytes.h"
#include "model/Json.h"
#include "model/Log.h"

namespace corvane::ui {

std::string WindowList::encoded(const std::vector<WindowID> &windows) {
    Json list = Json::array();
    for (const WindowID &window : windows)
        list.push_back(window.toJson());
    return json::dump(list);
}

std::vector<WindowID> WindowList::decoded(const std::optional<std::string> &text) {
    if (!text)
        return {};
    try {
        const Json list = json::parse(*text);
        if (!list.is_array())
            throw DecodingError::typeMismatch("The list of open windows is not an array.");
        std::vector<WindowID> windows;
        for (const Json &element : list)
            windows.push_back(WindowID::fromJson(element));
        return windows;
    } catch (const std::exception &) {
        Log::ui().error("the list of open windows would not decode; opening the primary alone");
        return {};
    }
}

bool WindowList::decodedFlag(const std::optional<std::string> &text) {
    if (!text)
        return false;
    try {
        const Json value = json::parse(*text);
        // The stored text 1 parses as a number, not a boolean, and so reads as false.
        return value.is_boolean() && value.get<bool>();
    } catch (const std::exception &) {
        return false;
    }
}

namespace {

struct StoredText {
    std::optional<std::string> text;
    bool failed = false;
};

// Store errors are caught here, so a failure on one key still lets the other be read; `failed`
// tells a row that could not be read from one that was never stored.
StoredText storedText(core::SessionStore *store, const std::string &key) {
    try {
        if (auto stored = store->uiState(key))
            return {bytes::toText(*stored)};
        return {};
    } catch (const std::exception &error) {
        Log::ui().error("the window list could not be read ({}): {}", Log::pub(key),
                        Log::priv(std::string(error.what())));
        return {std::nullopt, true};
    }
}

} // namespace

QCoro::Task<WindowList> WindowList::read(core::SessionStore &store, Background &background) {
    // The lambda carries a plain pointer across the await, so the store has to live until the read
    // is over.
    core::SessionStore *held = &store;
    auto reading = [held] {
        return std::pair(storedText(held, openWindowsKey), storedText(held, primaryClosedKey));
    };
    const auto [windows, flag] = co_await offMain(background, std::move(reading));
    co_return WindowList{decoded(windows.text), decodedFlag(flag.text),
                         windows.failed || flag.failed};
}

} // namespace corvane::ui
