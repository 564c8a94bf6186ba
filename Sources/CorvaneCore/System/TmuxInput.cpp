#include "CorvaneCore/System/TmuxServer.h"
#include "CorvaneCore/System/TmuxText.h"

#include "model/Unicode.h"
#include "model/Uuid.h"

namespace corvane::core {

std::string_view tmuxKeyName(TerminalKey key) {
    switch (key) {
    case TerminalKey::down:
        return "Down";
    case TerminalKey::up:
        return "Up";
    case TerminalKey::enter:
        return "Enter";
    case TerminalKey::space:
        return "Space";
    case TerminalKey::escape:
        return "Escape";
    }
    return "Escape";
}

std::optional<TmuxServer::PaneID> TmuxServer::paneID(const std::string &session,
                                                     std::optional<std::int32_t> pid) const {
    const auto result = attempt({"list-panes", "-s", "-t", sessionTarget(session), "-F",
                                 "#{pane_id}\t#{pane_pid}\t#{pane_dead}"});
    if (!result || result->exitCode != 0) {
        return std::nullopt;
    }
    const std::string output = result->outputText();
    for (const auto line : tmuxText::fields(output, '\n')) {
        const auto fields = tmuxText::fields(line, '\t');
        if (line.empty() || fields.size() != 3 || !fields[0].starts_with("%")) {
            continue;
        }
        const auto panePid = parseInt32(fields[1]);
        if (!panePid || (pid && *panePid != *pid)) {
            continue;
        }
        return PaneID{std::string(fields[0]), fields[2] == "1"};
    }
    return std::nullopt;
}

std::optional<std::string> TmuxServer::capture(const std::string &pane) const {
    const auto result = attempt({"capture-pane", "-p", "-t", commandWord(pane)});
    if (!result || result->exitCode != 0) {
        return std::nullopt;
    }
    return result->outputText();
}

bool TmuxServer::sendKeys(const std::vector<TerminalKey> &keys, const std::string &pane) const {
    if (keys.empty()) {
        return true;
    }
    std::vector<std::string> words = {"send-keys", "-t", commandWord(pane)};
    for (const auto key : keys) {
        words.emplace_back(tmuxKeyName(key));
    }
    const auto result = attempt(words);
    return result && result->exitCode == 0;
}

bool TmuxServer::sendLiterally(const std::string &text, const std::string &pane) const {
    if (text.empty()) {
        return true;
    }
    const auto result =
        attempt({"send-keys", "-l", "-t", commandWord(pane), "--", commandWord(text)});
    return result && result->exitCode == 0;
}

std::vector<std::string> TmuxServer::pieces(std::string_view text) {
    if (text.size() <= pastePieceLimit) {
        return {std::string(text)};
    }
    std::vector<std::string> result;
    auto boundaries = unicode::graphemeBoundaries(text);
    boundaries.push_back(text.size());
    std::string current;
    for (std::size_t index = 0; index + 1 < boundaries.size(); ++index) {
        const auto character =
            text.substr(boundaries[index], boundaries[index + 1] - boundaries[index]);
        if (!current.empty() && current.size() + character.size() > pastePieceLimit) {
            result.push_back(std::move(current));
            current.clear();
        }
        current += character;
    }
    if (!current.empty()) {
        result.push_back(std::move(current));
    }
    return result;
}

bool TmuxServer::paste(const std::string &text, const std::string &pane) const {
    // Nothing to paste; tmux would make no buffer of it and then fail to paste that.
    if (text.empty())
        return true;
    const std::string buffer =
        std::string(pasteBufferPrefix) + Uuid::random().lowercaseText().substr(0, 8);
    const auto succeeded = [](const std::optional<CommandResult> &result) {
        return result && result->exitCode == 0;
    };
    bool first = true;
    for (const auto &piece : pieces(text)) {
        std::vector<std::string> words = {"set-buffer"};
        if (!first) {
            words.push_back("-a");
        }
        words.insert(words.end(), {"-b", buffer, "--", commandWord(piece)});
        first = false;
        if (!succeeded(attempt(words))) {
            static_cast<void>(attempt({"delete-buffer", "-b", buffer}));
            return false;
        }
    }
    if (!succeeded(attempt({"paste-buffer", "-p", "-d", "-b", buffer, "-t", commandWord(pane)}))) {
        static_cast<void>(attempt({"delete-buffer", "-b", buffer}));
        return false;
    }
    return true;
}

void TmuxServer::scrollHistory(const std::string &session, int lines) const {
    if (lines == 0) {
        return;
    }
    const std::string target = currentPaneTarget(session);
    if (lines > 0) {
        static_cast<void>(attempt({"copy-mode", "-e", "-H", "-t", target, ";", "send-keys", "-t",
                                   target, "-X", "-N", std::to_string(lines), "scroll-up"}));
    } else {
        const long long magnitude = -static_cast<long long>(lines);
        static_cast<void>(attempt(
            {"send-keys", "-t", target, "-X", "-N", std::to_string(magnitude), "scroll-down"}));
    }
}

void TmuxServer::leaveHistory(const std::string &session) const {
    static_cast<void>(attempt({"send-keys", "-t", currentPaneTarget(session), "-X", "cancel"}));
}

std::optional<bool> TmuxServer::programTracksMouse(const std::string &session) const {
    const auto result =
        attempt({"display-message", "-p", "-t", currentPaneTarget(session), "#{mouse_any_flag}"});
    if (!result || result->exitCode != 0) {
        return std::nullopt;
    }
    std::string output = result->outputText();
    const auto first = output.find_first_not_of(" \t\r\n\v\f");
    const auto last = output.find_last_not_of(" \t\r\n\v\f");
    output = first == std::string::npos ? std::string() : output.substr(first, last - first + 1);
    if (output == "1") {
        return true;
    }
    if (output == "0") {
        return false;
    }
    return std::nullopt;
}

} // namespace corvane::core
