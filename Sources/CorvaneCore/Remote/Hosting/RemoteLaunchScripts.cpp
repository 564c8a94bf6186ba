#include "CorvaneCore/Remote/Hosting/RemoteHostingScripts.h"

#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/Remote/Scripts/TextFields.h"
#include "CorvaneCore/System/HostedLaunch.h"
#include "CorvaneCore/System/TmuxServer.h"
#include "model/StringWarnings.h"

namespace corvane::core::RemoteHostingScripts {

namespace {

using RemoteQuoting::singleQuoted;

std::string orDefault(const std::optional<std::string> &path, std::string_view fallback) {
    return path ? *path : std::string(fallback);
}

// tmux reads a word that ends with ";" as the end of a command.
std::string escapingLastSemicolon(std::string word) {
    if (word.ends_with(';')) {
        word.pop_back();
        word += "\\;";
    }
    return word;
}

// tmux reads formats in the start folder.
std::string doublingHashes(std::string_view folder) {
    std::string doubled;
    for (const char character : folder) {
        doubled += character;
        if (character == '#')
            doubled += '#';
    }
    return doubled;
}

std::string answering(std::string_view word, std::string_view reason = {}) {
    std::string line = "printf '" + std::string(word);
    if (!reason.empty())
        line += "\\t%s";
    line += "\\n'";
    if (!reason.empty())
        line += " " + singleQuoted(reason);
    return line + "; printf 'end\\n'; exit 0";
}

// The runtime folder that holds the launch folder ("<runtime>/launches/<identity>").
std::string runtimeFolderOf(std::string_view launchFolder) {
    for (int level = 0; level < 2; ++level) {
        const auto slash = launchFolder.rfind('/');
        launchFolder = launchFolder.substr(0, slash == std::string_view::npos ? 0 : slash);
    }
    return launchFolder.empty() ? std::string("/") : std::string(launchFolder);
}

// Checks the working folder, makes the launch folder privately and writes its files, each
// checked only after every write, so that one failed write does not stop the others. The
// connect made the runtime folder: gone now, it was removed with the tmux server's socket and
// configuration, and a launch would start a server of its own without them. The watch sees it
// gone and the connect makes it again.
std::string writing(const Launch &launch, const std::vector<std::pair<std::string, Bytes>> &extra) {
    const auto folder = singleQuoted(launch.folder);
    const auto launchFolder = singleQuoted(launch.launchFolder);
    std::string lines;
    lines += "if [ ! -d " + folder + " ]; then " + answering("folder-missing") + "; fi\n";
    lines += "if [ ! -d " + singleQuoted(runtimeFolderOf(launch.launchFolder)) + " ]; then " +
             answering("support-folder-gone") + "; fi\n";
    lines += "if ! (umask 077 && mkdir -p " + launchFolder + ") 2>/dev/null || [ ! -d " +
             launchFolder + " ]; then " +
             answering("failed", "its launch folder could not be made") + "; fi\n";
    std::vector<std::pair<std::string, Bytes>> files{
        {"environment", bytes::fromText(launch.environmentFile)}};
    for (const auto &file : launch.supportFiles)
        files.emplace_back(file.name, file.contents);
    files.insert(files.end(), extra.begin(), extra.end());
    for (const auto &[name, contents] : files)
        lines += RemoteScript::writeFile(contents, launch.launchFolder + "/" + name, true);
    for (const auto &[name, contents] : files)
        lines += "if [ ! -f " + singleQuoted(launch.launchFolder + "/" + name) + " ]; then " +
                 answering("failed", "its launch files could not be written") + "; fi\n";
    return lines;
}

} // namespace

RemoteScript launchHeld(const Launch &launch, const RemoteHeldTmux &held,
                        const std::map<std::string, std::string> &metadata,
                        const RemoteConnectReport::WrapperTools &tools) {
    const auto session = TmuxServer::sessionName(launch.execution);
    std::vector<std::string> arguments{
        "new-session", "-d", "-s", session, "-x",
        "80",          "-y", "24", "-c",    escapingLastSemicolon(doublingHashes(launch.folder))};
    std::vector<std::string> words;
    // std::map keeps the names in ascending order.
    for (const auto &[name, value] : metadata) {
        words.push_back("-e");
        words.push_back(name + "=" + value);
    }
    words.insert(words.end(), {"--", "/bin/sh", "-c",
                               HostedLaunch::wrapperScript(orDefault(tools.env, "/usr/bin/env"),
                                                           orDefault(tools.sed, "/usr/bin/sed"),
                                                           orDefault(tools.rm, "/bin/rm")),
                               "corvane-env", launch.launchFolder + "/environment", launch.folder,
                               launch.executable});
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    for (auto &word : words)
        arguments.push_back(escapingLastSemicolon(std::move(word)));

    const auto launchFolder = singleQuoted(launch.launchFolder);
    const auto errors = singleQuoted(launch.launchFolder + "/tmux-error");
    const auto target = singleQuoted("=" + session);
    const auto plain = tmux(held, false);

    std::string body = writing(launch, {});
    body += tmux(held, true);
    for (const auto &argument : arguments)
        body += " " + singleQuoted(argument);
    body += " </dev/null >/dev/null 2>" + errors + "\n";
    body += "cv_s=$?\n";
    body += "if ! " + plain + " has-session -t " + target + " 2>/dev/null; then\n";
    body += "  cv_e=$(tr '\\t\\n' '  ' 2>/dev/null < " + errors + ")\n";
    body += "  rm -rf -- " + launchFolder + "\n";
    body += "  [ -n \"$cv_e\" ] || cv_e=\"tmux exited $cv_s\"\n";
    body += "  printf 'refused\\t%s\\n' \"$cv_e\"; printf 'end\\n'; exit 0\n";
    body += "fi\n";
    body += "rm -f -- " + errors + "\n";
    body += "cv_p=$(" + plain + " list-panes -s -t " + target + " -F '#{pane_pid}' 2>/dev/null)\n";
    body += "cv_p=${cv_p%%[!0-9]*}\n";
    body += "if [ -z \"$cv_p\" ]; then printf 'no-pane\\n'; else printf 'started\\t%s\\n' "
            "\"$cv_p\"; fi\n";
    body += "printf 'end\\n'\n";
    return RemoteScript(std::move(body), RemoteToken::make(startMarkPrefix));
}

RemoteScript launchDirect(const Launch &launch, const RemoteConnectReport::WrapperTools &tools) {
    std::string body = writing(launch, {{"run", bytes::fromText(runFile(launch, tools))}});
    body += "printf 'written\\n'\nprintf 'end\\n'\n";
    return RemoteScript(std::move(body), RemoteToken::make(startMarkPrefix));
}

CORVANE_STRING_WARNINGS_OFF
std::string runFile(const Launch &launch, const RemoteConnectReport::WrapperTools &tools) {
    const auto env = singleQuoted(orDefault(tools.env, "/usr/bin/env"));
    const auto sed = singleQuoted(orDefault(tools.sed, "/usr/bin/sed"));
    const auto rm = singleQuoted(orDefault(tools.rm, "/bin/rm"));
    const auto environment = singleQuoted(launch.launchFolder + "/environment");
    std::string text = "# Written by Corvane for one session held by its own connection.\n";
    text += "printf '%s\\n' \"$$\" > " + singleQuoted(launch.launchFolder + "/pid") + "\n";
    text +=
        "for v in $(" + env + " | " + sed + " -n 's/^\\([A-Za-z_][A-Za-z0-9_]*\\)=.*/\\1/p'); do\n";
    text += "  case \"$v\" in TERM|SSH_CONNECTION|SSH_CLIENT|SSH_TTY|SSH_AUTH_SOCK) ;; *) unset "
            "\"$v\" 2>/dev/null ;; esac\n";
    text += "done\n";
    text += ". " + environment + " && " + rm + " -f " + environment + "\n";
    text += "cd " + singleQuoted(launch.folder) + " || exit 125\n";
    text += "exec " + singleQuoted(launch.executable);
    for (const auto &argument : launch.arguments)
        text += " " + singleQuoted(argument);
    return text + "\n";
}
CORVANE_STRING_WARNINGS_ON

std::optional<LaunchAnswer> launchAnswer(const Bytes &output) {
    const auto all = records(output);
    if (!isWhole(all) || all.front().empty())
        return std::nullopt;
    const auto &first = all.front();
    const auto &word = first[0];
    const auto text = joinedFields(first, 1);
    if (word == "started") {
        if (const auto pid = int32Field(text))
            return LaunchAnswer::started(*pid);
        return std::nullopt;
    }
    if (word == "written")
        return LaunchAnswer::of(LaunchAnswer::Kind::written);
    if (word == "folder-missing")
        return LaunchAnswer::of(LaunchAnswer::Kind::folderMissing);
    if (word == "support-folder-gone")
        return LaunchAnswer::of(LaunchAnswer::Kind::supportFolderGone);
    if (word == "refused")
        return LaunchAnswer::refused(text);
    if (word == "failed")
        return LaunchAnswer::failed(text);
    if (word == "no-pane")
        return LaunchAnswer::of(LaunchAnswer::Kind::noPane);
    return std::nullopt;
}

} // namespace corvane::core::RemoteHostingScripts
