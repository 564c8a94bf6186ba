#include "CorvaneCore/Remote/Hosting/RemoteAttachCommand.h"

#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace corvane::core::RemoteAttachCommand {

namespace {

bool isPlainScalar(UChar32 scalar) {
    if (scalar < 0)
        return false;
    if (scalar < 0x80 &&
        std::string_view("@%+=:,./-_").find(static_cast<char>(scalar)) != std::string_view::npos)
        return true;
    const auto mask = U_GET_GC_MASK(scalar);
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool standsAlone(std::string_view word) {
    return !word.empty() && word.front() != '=' && isPlain(word);
}

} // namespace

bool isPlain(std::string_view text) {
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t index = 0; index < length;) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, index, length, scalar);
        if (!isPlainScalar(scalar))
            return false;
    }
    return true;
}

std::string remoteWord(std::string_view word) {
    if (standsAlone(word))
        return std::string(word);
    return RemoteQuoting::singleQuoted(RemoteQuoting::singleQuoted(word));
}

std::optional<std::string> make(std::string_view destination, std::string_view tmux,
                                std::string_view socket, std::string_view home,
                                std::string_view session) {
    if (!SSHTransport::isUsableDestination(destination))
        return std::nullopt;
    std::string socketWord = remoteWord(socket);
    if (!home.empty() && socket.size() > home.size() + 1 && socket.starts_with(home) &&
        socket[home.size()] == '/') {
        const auto rest = socket.substr(home.size() + 1);
        if (standsAlone(rest))
            socketWord = "\\~/" + std::string(rest);
    }
    const std::string destinationWord = standsAlone(destination)
                                            ? std::string(destination)
                                            : RemoteQuoting::singleQuoted(destination);
    return "ssh -t " + destinationWord + " " + remoteWord(tmux) + " -u -S " + socketWord +
           " attach -t " + remoteWord(session);
}

std::vector<std::string> viewerArguments(const SSHTransport &transport, const RemoteHeldTmux &tmux,
                                         std::string_view session) {
    // The session by its exact name. Appended rather than "=" + a temporary: GCC 12 warns, wrongly,
    // of an overlapping copy in that operator once it is inlined.
    std::string exact("=");
    exact.append(session);
    const auto line = RemoteQuoting::terminalCommandLine(
        {tmux.executable, "-u", "-S", tmux.socket, "attach", "-t", exact});
    return transport.channelArguments(line, true);
}

} // namespace corvane::core::RemoteAttachCommand
