/*
 * Builds the settings and the system prompt with which the agent is launched, so that its hooks
 * and status line call Corvane's helper. hookSettings, relayedStatusLine and consoleSettings each
 * return a JSON value whose commands are joined by shellCommand, and encoded turns such a value
 * into bytes. The console's prompt and its hook work as a pair: the hook supplies the answer and
 * the prompt has the model repeat it.
 */
#include "CorvaneProviders/ClaudeCode/ClaudeLaunchSettings.h"

#include "model/Json.h"
#include "model/ShellQuoting.h"

namespace corvane::providers {

// The quoted label must match what the agent puts before a hook's output, as the model finds the
// answer by it. The second example shows that even a nonsense message gets the copied text.
const std::string ClaudeLaunchSettings::consoleSystemPrompt =
    "You are Corvane's console, a relay that never writes anything of its own.\n"
    "\n"
    "Every message from the person comes with a system reminder that begins \"UserPromptSubmit "
    "hook additional context:\". The text after that label is Corvane's answer to the message. "
    "Your whole reply is that text, copied exactly, character for character, and nothing else: "
    "no greeting, no explanation, no comment on the message. Copy it even when it looks short "
    "or odd, or does not seem to answer the message: Corvane has decided what to say.\n"
    "\n"
    "For example, the person writes \"3\" and the reminder says \"UserPromptSubmit hook "
    "additional context: Resumed Login redirect (dunmorrow).\" Your whole reply is: Resumed "
    "Login redirect (dunmorrow).\n"
    "\n"
    "Another: the person writes \"frobnicate\" and the reminder says \"UserPromptSubmit hook "
    "additional context: Write to Corvane: list, a number, or new.\" Your whole reply is: Write "
    "to Corvane: list, a number, or new.";

ClaudeLaunchSettings::Object ClaudeLaunchSettings::hookSettings(const HookDelivery &hooks) {
    // The same command serves all five events and does not name the event in its arguments.
    std::string command =
        shellCommand({hooks.helper.string(), hooks.socket.string(), std::string("claude")});
    Object hook = {{"command", command}, {"type", "command"}};
    // Object::array makes the one-item list explicit; with bare braces the JSON library may take
    // the item itself instead of a list.
    Object group = {{"hooks", Object::array({hook})}};
    Object events = Object::object();
    for (const char *event :
         {"SessionStart", "SessionEnd", "UserPromptSubmit", "Stop", "Notification"})
        events[event] = Object::array({group});
    return Object{{"hooks", events}};
}

ClaudeLaunchSettings::Object
ClaudeLaunchSettings::relayedStatusLine(const StatusLineRelay &relay,
                                        const std::optional<Object> &personal) {
    std::vector<std::string> words{relay.helper.string(), "statusline", relay.report.string()};
    if (personal) {
        auto command = personal->find("command");
        // The type is tested before get_ref, which throws on a value that is not a text. The
        // personal command is added as one word, so "date -u" is a single last argument for the
        // helper.
        if (command != personal->end() && command->is_string() &&
            !command->get_ref<const std::string &>().empty())
            words.push_back(command->get<std::string>());
    }
    Object statusLine = {{"type", "command"}, {"command", shellCommand(words)}};
    if (personal) {
        // Only these display keys carry over, with their values unchanged. A key the person did
        // not set stays out rather than getting a value here.
        for (const char *key : {"padding", "refreshInterval", "hideVimModeIndicator"}) {
            auto found = personal->find(key);
            if (found != personal->end())
                statusLine[key] = *found;
        }
    }
    return statusLine;
}

ClaudeLaunchSettings::Object
ClaudeLaunchSettings::consoleSettings(const std::filesystem::path &helper,
                                      const std::filesystem::path &socket) {
    // The word "console" comes before the socket here, whereas hookSettings puts the socket first
    // and its word last.
    std::string command = shellCommand({helper.string(), std::string("console"), socket.string()});
    Object hook = {{"type", "command"}, {"command", command}, {"timeout", 30}};
    Object group = {{"hooks", Object::array({hook})}};
    return Object{{"alwaysThinkingEnabled", false},
                  {"hooks", {{"UserPromptSubmit", Object::array({group})}}}};
}

// Writes compact JSON on one line, with characters beyond ASCII kept as UTF-8, and every "/"
// written as "\/".
Bytes ClaudeLaunchSettings::encoded(const Object &settings) {
    // A strict dump: a text that is not UTF-8 throws rather than writing a broken file.
    std::string text = settings.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    Bytes bytes;
    bytes.reserve(text.size() + 16);
    // Outside texts JSON has no "/", so every one of them lies inside a text.
    for (char c : text) {
        // JSON reads "\/" as a plain "/", so "a/b" is written as "a\/b" and decodes to the same
        // text. A backslash in the text was already doubled by the dump, so the added one cannot
        // merge with it.
        if (c == '/')
            bytes.push_back('\\');
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return bytes;
}

} // namespace corvane::providers
