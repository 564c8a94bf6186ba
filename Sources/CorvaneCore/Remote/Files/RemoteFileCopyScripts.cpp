/*
 * Builds the shell scripts that copy a tree onto a remote machine in stages, and reads what they
 * print. copyBegin makes a staging folder beside the target and returns its path, copyChunk fills
 * that folder, and copyFinish moves the finished entry to its real name and removes the folder.
 * copyAbandon deletes the folder instead, and copyLanded looks afterwards whether the move took
 * place. The scripts report an expected refusal as a word on standard output with exit status 0,
 * and the readers turn these words into a result or a ProjectFileError.
 */
#include "CorvaneCore/Remote/Files/RemoteFileScripts.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/Remote/Scripts/RemoteScriptText.h"
#include "model/Unicode.h"

#include <fmt/format.h>

using namespace std::chrono_literals;

namespace corvane::core::RemoteFileScripts {

namespace {

using scripttext::parentOf;
using scripttext::q;

// Trailing slashes go first, so "/a/b//" gives "b". The size test keeps a lone "/", whose last
// name is then empty.
std::string lastNameOf(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path.substr(path.rfind('/') + 1));
}

// Takes the name of a shell variable, without the dollar sign, and gives a group that prints its
// text and ends the script. The text goes through cv_b64 from the prelude, so tabs and newlines in
// an error message cannot break the one-line record.
std::string deny(std::string_view variable) {
    return "{ printf 'denied\\t%s\\n' \"$(printf '%s' \"$" + std::string(variable) +
           "\" | cv_b64)\"; exit 0; }";
}

// The target as the machine resolves its folder, refused where nothing may be put.
std::string resolvedTarget(const std::string &to, const std::vector<std::string> &protectedRoots,
                           const RemoteFileDialect &dialect) {
    // Needs cv_resolve defined earlier in the script and leaves the result in cv_t. The last name
    // is joined on unresolved, so a link standing there is itself the target. Cutting a final
    // slash from cv_r makes "/" and "a" into "/a". The folder test at the end is needed because
    // cv_resolve also succeeds for a path whose last parts do not exist.
    return "cv_resolve " + q(parentOf(to)) +
           " || { printf 'nofolder\\n'; exit 0; }\n"
           "cv_t=${cv_r%/}/" +
           q(lastNameOf(to)) +
           "\n"
           "case $cv_t in */../*|*/./*) printf 'denied\\t\\n'; exit 0 ;; esac\n"
           "case $cv_t in " +
           protectedPatterns(protectedRoots, !dialect.isCaseSensitive) +
           ") printf 'protected\\n'; exit 0 ;; esac\n"
           "[ -d \"${cv_t%/*}/\" ] || { printf 'nofolder\\n'; exit 0; }\n";
}

// The scripts write into this folder and copyFinish deletes it with all it holds, so a path whose
// last name lacks the staging form is refused before any script is built.
void checkStagingFolder(const std::string &staging) {
    checkPlain(staging);
    if (!RemoteStagingFile::isStagingName(lastNameOf(staging)))
        throw ProjectFileError::failed("not a staging folder");
}

std::string stagingOpening(const std::string &staging) {
    checkStagingFolder(staging);
    // Must come before every line that uses cv_s, cv_x or cv_fail. A link in place of the folder
    // counts as gone. Commands send their errors to the file cv_x, and cv_fail reads that file,
    // removes it and answers with its text.
    return "cv_s=" + q(staging) +
           "\n"
           "{ [ -d \"$cv_s\" ] && [ ! -h \"$cv_s\" ]; } || { printf 'gone\\n'; exit 0; }\n"
           "cv_x=$cv_s/.corvane-error-" +
           RemoteToken::make("") +
           "\n"
           "cv_fail() { cv_e=$(cat -- \"$cv_x\" 2>/dev/null); rm -f -- \"$cv_x\"; "
           "printf 'denied\\t%s\\n' \"$(printf '%s' \"$cv_e\" | cv_b64)\"; exit 0; }\n";
}

std::string octal(std::uint16_t mode) {
    // The mask keeps the nine permission bits, so 04755 becomes "755".
    return fmt::format("{:o}", mode & 0777);
}

std::string firstLine(const Bytes &output) {
    const auto lines = completeLines(output);
    return lines.empty() ? std::string() : unicode::repairUtf8(bytes::toText(lines.front()));
}

// Every line ends with a newline, the last one too: 58 bytes encode to 80 characters and give
// lines of 76 and 4. Empty data gives no line at all.
std::string endedBase64Lines(const Bytes &data) {
    const std::string text = bytes::base64Encode(data);
    std::string lines;
    for (std::size_t at = 0; at < text.size(); at += 76)
        lines += text.substr(at, 76) + "\n";
    return lines;
}

} // namespace

RemoteFileRequest<std::string> copyBegin(const std::string &to, const std::string &stagingName,
                                         bool replacing,
                                         const std::vector<std::string> &protectedRoots,
                                         const RemoteFileDialect &dialect) {
    checkPlain(to);
    if (!RemoteStagingFile::isStagingName(stagingName))
        throw ProjectFileError::failed("the copy had no staging name");
    // The prelude and cv_resolve must be defined before the checks that call them.
    std::string body = std::string(prelude()) + resolveFunction(dialect);
    if (replacing)
        body += entryChecks(to, protectedRoots, dialect);
    body += resolvedTarget(to, protectedRoots, dialect);
    // When replacing, an existing target is expected, so the shell's no-op stands in for the test.
    // The link test beside the existence test also catches a dangling link.
    body += replacing ? ":\n"
                      : "if [ -e \"$cv_t\" ] || [ -h \"$cv_t\" ]; then printf 'exists\\n'; exit 0; "
                        "fi\n";
    // mkdir without -p fails when the name is taken, so the staging folder is a new one. It lies
    // in the target's own folder, which normally makes the final move a plain rename. The name
    // goes in unquoted and relies on the isStagingName check above. The path ends in a NUL, so a
    // newline inside it does no harm.
    body += "cv_s=${cv_t%/*}/" + stagingName + "\ncv_e=$(mkdir -m 700 -- \"$cv_s\" 2>&1) || " +
            deny("cv_e") + "\nprintf 'ready\\n%s\\000' \"$cv_s\"\n";
    return {RemoteScript(std::move(body), RemoteToken::make("CORVANE_")), 20s, 65536, std::nullopt,
            [](const RemoteRunResult &result) {
                return changedPaths(result.output, "ready", 1, "copy").front();
            }};
}

// Writes the steps in the order given, so a folder has to come before what it holds and a seal
// after the last bytes of its file. The first step that fails ends the script, and what was
// already made stays in the staging folder.
RemoteFileRequest<bool> copyChunk(const std::vector<CopyStep> &steps, const std::string &staging,
                                  const RemoteFileDialect &dialect) {
    // Both tools are dereferenced below, so their absence has to be reported before the script is
    // built.
    if (!dialect.digest)
        throw ProjectFileError::readOnlyFileSystem("sha256sum, shasum or openssl was not found");
    if (!dialect.base64Decode)
        throw ProjectFileError::readOnlyFileSystem("base64 cannot decode there");
    std::string body =
        std::string(prelude()) + digestFunction(*dialect.digest) + stagingOpening(staging);
    // These two sums serve the time limit at the end.
    std::int64_t base64Bytes = 0;
    std::int64_t sealed = 0;
    const std::string option = q(*dialect.base64Decode);
    for (const auto &step : steps) {
        const std::string at = "\"$cv_s\"/" + q(step.path);
        switch (step.kind) {
        case CopyStep::Kind::folder:
            body += "mkdir -- " + at + " 2>\"$cv_x\" || cv_fail\n";
            break;
        case CopyStep::Kind::link:
            body += "ln -s -- " + q(step.target) + " " + at + " 2>\"$cv_x\" || cv_fail\n";
            break;
        case CopyStep::Kind::bytes:
            // An empty first piece still has to create the file, while an empty later piece adds
            // nothing.
            if (step.data.empty()) {
                if (step.first)
                    body += "(set -C; : > " + at + ") 2>\"$cv_x\" || cv_fail\n";
                break;
            } else {
                const std::string lines = endedBase64Lines(step.data);
                base64Bytes += static_cast<std::int64_t>(lines.size());
                // The last newline is cut off for hereDocument, which is given the text without
                // it. Each piece is encoded by itself, so the machine can decode it alone and
                // append it.
                auto document = RemoteScript::hereDocument(lines.substr(0, lines.size() - 1));
                // The first piece is written under set -C, which refuses to write over an existing
                // file; the parentheses keep that option from reaching later steps. The error
                // redirection stands outside them, so it also catches a failure to open the output
                // file.
                body += (step.first ? "(set -C; exec base64 " + option + " > "
                                    : "(exec base64 " + option + " >> ") +
                        at + ") 2>\"$cv_x\" " + document.redirection + " || cv_fail\n" +
                        document.lines;
            }
            break;
        case CopyStep::Kind::seal:
            sealed += step.size;
            // Clearing cv_h when the digest fails keeps the value of an earlier file from being
            // compared. The mode comes last, because one without write permission could stop later
            // pieces from being appended.
            body += "cv_digest " + at +
                    " || cv_h=\n"
                    "[ \"$cv_h\" = " +
                    q(step.digest) +
                    " ] || { printf 'corrupt\\n'; exit 0; }\n"
                    "chmod -- " +
                    octal(step.mode) + " " + at + " 2>\"$cv_x\" || cv_fail\n";
            break;
        }
    }
    body += "rm -f -- \"$cv_x\"\nprintf 'ok\\n'\n";
    // Counts whole units only: 3,500,000 base64 characters add 6 s and 104,857,600 sealed bytes
    // add 2 s, which gives 28 s with the base of 20 s.
    const auto timeout = 20s + std::chrono::seconds(2 * (base64Bytes / 1048576)) +
                         std::chrono::seconds(sealed / 52428800);
    return {RemoteScript(std::move(body), RemoteToken::make("CORVANE_")), timeout, 65536,
            std::nullopt, [](const RemoteRunResult &result) {
                parseCopyStep(result.output);
                return true;
            }};
}

// Returns normally for "ok" alone; every other answer throws, which is why the reader in copyChunk
// can return a plain true.
void parseCopyStep(const Bytes &output) {
    if (completeLines(output).empty())
        throw ProjectFileError::failed("the copy did not answer");
    const std::string line = firstLine(output);
    if (line == "ok")
        return;
    if (line == "corrupt")
        throw ProjectFileError::corrupt();
    if (line == "gone")
        throw ProjectFileError::failed(
            "the copy’s folder there was removed while it was being written");
    if (line == "denied" || line.starts_with("denied\t"))
        throw ProjectFileError::denied(deniedWords(line));
    throw ProjectFileError::failed("the copy answered something else");
}

RemoteFileRequest<CopyFinish>
copyFinish(const std::string &staging, const std::string &to, bool replacing,
           const std::vector<std::pair<std::string, std::uint16_t>> &folderModes,
           const std::vector<std::string> &protectedRoots, const RemoteFileDialect &dialect) {
    checkPlain(to);
    std::string body = std::string(prelude()) + resolveFunction(dialect);
    if (replacing)
        body += entryChecks(to, protectedRoots, dialect);
    body += stagingOpening(staging);
    // Folder modes wait until all contents are written, since a folder without write permission
    // would refuse new entries.
    for (const auto &[path, mode] : folderModes)
        body += "chmod -- " + octal(mode) + " \"$cv_s\"/" + q(path) + " 2>\"$cv_x\" || cv_fail\n";
    const std::string S = "\"$cv_s\"/" + q(lastNameOf(to));
    const std::string somethingAtS = "{ [ -e " + S + " ] || [ -h " + S + " ]; }";
    const std::string somethingAtT = "{ [ -e \"$cv_t\" ] || [ -h \"$cv_t\" ]; }";
    // With -n an existing target is not overwritten, and with -T mv does not put the entry inside
    // a folder that has the target's name.
    const std::string moveFlags = dialect.moveRefusesFolders ? "mv -n -T -- " : "mv -n -- ";
    body += somethingAtS + " || { printf 'gone\\n'; exit 0; }\n";
    body += resolvedTarget(to, protectedRoots, dialect);
    // The entry being replaced waits in the staging folder until the copy stands in its place;
    // a connection lost meanwhile must not stop the script between the two moves.
    body += "trap '' HUP INT TERM PIPE\n"
            "cv_rep=; cv_old=\n"
            "if " +
            somethingAtT + "; then\n";
    // The old entry goes into the staging folder under a fresh name. If something stands at the
    // target even after that, the script stops before the new entry is moved.
    if (replacing)
        body += "  cv_old=\"$cv_s\"/" + q(".corvane-replaced-" + RemoteToken::make("")) +
                "\n"
                "  cv_e=$(mv -- \"$cv_t\" \"$cv_old\" 2>&1) || " +
                deny("cv_e") + "\n  if " + somethingAtT + "; then " + deny("cv_e") +
                "; fi\n"
                "  cv_rep=replaced\n";
    else
        body += "  printf 'exists\\n'; exit 0\n";
    // mv -n may skip the move and still report success, so the test is whether the entry has left
    // the staging folder. If it has not, the old entry is moved back. Should that fail too, the
    // script answers with the old entry's place and exits before rm -rf, which would otherwise
    // delete it.
    body += "fi\n"
            "cv_e=$(" +
            moveFlags + S + " \"$cv_t\" 2>&1)\n" + "if " + somethingAtS +
            "; then\n"
            "  if [ -n \"$cv_old\" ]; then\n"
            "    " +
            moveFlags +
            "\"$cv_old\" \"$cv_t\" 2>/dev/null\n"
            "    if [ -e \"$cv_old\" ] || [ -h \"$cv_old\" ]; then printf 'kept\\t%s\\n' "
            "\"$(printf '%s' \"$cv_old\" | cv_b64)\"; exit 0; fi\n    " +
            deny("cv_e") +
            "\n"
            "  fi\n"
            "  if " +
            somethingAtT + "; then printf 'exists\\n'; exit 0; fi\n  " + deny("cv_e") +
            "\n"
            "fi\n"
            "rm -rf -- \"$cv_s\"\n"
            "printf 'copied\\t%s\\n%s\\000' \"$cv_rep\" \"$cv_t\"\n";
    return {RemoteScript(std::move(body), RemoteToken::make("CORVANE_")), 300s, 65536, std::nullopt,
            [](const RemoteRunResult &result) { return parseCopyFinish(result.output); }};
}

CopyFinish parseCopyFinish(const Bytes &output) {
    const std::string prefix = "copied\t";
    if (output.size() >= prefix.size() &&
        std::equal(prefix.begin(), prefix.end(), output.begin(),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
        // The first newline ends the word and the path runs on to the NUL, so the path may contain
        // newlines. "copied\treplaced\n/a/b\0" gives the path /a/b and true.
        const auto newline = std::find(output.begin(), output.end(), std::uint8_t{'\n'});
        if (newline == output.end())
            throw ProjectFileError::failed("the copy was done, but its answer was cut off");
        const std::string word = unicode::repairUtf8(bytes::toText(
            Bytes(output.begin() + static_cast<std::ptrdiff_t>(prefix.size()), newline)));
        const auto pieces = nulParts(Bytes(newline + 1, output.end()));
        if (pieces.empty() || !unicode::isValidUtf8(bytes::toText(pieces.front())) ||
            pieces.front().empty() || pieces.front().front() != '/')
            throw ProjectFileError::failed("the copy was done, but its answer is not a path");
        return {bytes::toText(pieces.front()), word == "replaced"};
    }
    const std::string line = firstLine(output);
    if (line == "gone")
        throw ProjectFileError::failed(
            "the copy’s folder there was removed before it could be put in place");
    if (line.starts_with("kept\t")) {
        // The first five characters are "kept" and the tab. A path that does not decode leaves the
        // message without it.
        const auto path = bytes::base64Decode(line.substr(5));
        throw ProjectFileError::failed(std::string(keptAside) +
                                       (path ? unicode::repairUtf8(bytes::toText(*path)) : ""));
    }
    // Called for the errors it can throw; its result is dropped, and the line below covers what it
    // lets through.
    changedPaths(output, "copied", 1, "copy");
    throw ProjectFileError::failed("the copy answered something else");
}

// Takes the copy as landed when the entry is no longer in the staging folder and something stands
// at the target. Any other finding gives no value rather than an error.
RemoteFileRequest<std::optional<std::string>>
copyLanded(const std::string &staging, const std::string &to, const RemoteFileDialect &dialect) {
    checkPlain(to);
    const std::string S = (staging.ends_with('/') ? staging : staging + "/") + lastNameOf(to);
    std::string body = std::string(prelude()) + resolveFunction(dialect) + "cv_resolve " +
                       q(parentOf(to)) +
                       " || { printf 'unknown\\n'; exit 0; }\n"
                       "cv_t=${cv_r%/}/" +
                       q(lastNameOf(to)) + "\nif [ ! -e " + q(S) + " ] && [ ! -h " + q(S) +
                       " ] && { [ -e \"$cv_t\" ] || [ -h \"$cv_t\" ]; }; then "
                       "printf 'copied\\t\\n%s\\000' \"$cv_t\"; else printf 'unknown\\n'; fi\n";
    return {RemoteScript(std::move(body), RemoteToken::make("CORVANE_")), 15s, 65536, std::nullopt,
            [](const RemoteRunResult &result) -> std::optional<std::string> {
                const std::string prefix = "copied\t";
                if (bytes::toText(result.output).starts_with(prefix))
                    return parseCopyFinish(result.output).path;
                return std::nullopt;
            }};
}

// Looks at the folder after rm instead of using its status, so a folder that was never there also
// counts as removed.
RemoteFileRequest<bool> copyAbandon(const std::string &staging) {
    checkPlain(staging);
    if (!RemoteStagingFile::isStagingName(lastNameOf(staging)))
        throw ProjectFileError::failed("not a staging folder");
    std::string body = std::string(prelude()) + "rm -rf -- " + q(staging) +
                       " 2>/dev/null\n"
                       "if [ -e " +
                       q(staging) + " ] || [ -h " + q(staging) +
                       " ]; then printf 'kept\\n'; else printf 'removed\\n'; fi\n";
    return {RemoteScript(std::move(body), RemoteToken::make("CORVANE_")), 300s, 4096, std::nullopt,
            [](const RemoteRunResult &result) {
                return bytes::toText(result.output).starts_with("removed\n");
            }};
}

} // namespace corvane::core::RemoteFileScripts
