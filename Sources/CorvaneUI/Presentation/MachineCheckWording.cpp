/*
 * Words the results of checking a computer over ssh: each check becomes a verdict with a line of
 * text, and title names its row. line is the centre, choosing by the type held in the check's
 * variant and passing the longer cases to noSSH, tmux and files. notRun and waitingForSignIn
 * supply lines for rows that have no result to word. Nothing is kept between calls; names, the
 * home folder and the lookup of added machines come in as arguments.
 */
#include "CorvaneUI/Presentation/MachineCheckWording.h"

#include "CorvaneUI/Presentation/IcuText.h"

#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

namespace corvane::ui {

namespace {

using core::MachineCheck;

// Joins several lambdas into one object whose call operators form a single overload set, so that
// std::visit picks the lambda by the type of the alternative held.
template <class... F> struct CheckVisitor : F... { using F::operator()...; };
// Deduces the base classes from the lambdas passed in, whose types can't be written out by hand.
template <class... F> CheckVisitor(F...) -> CheckVisitor<F...>;

std::string shownSystem(const std::string &system) {
    if (system == "linux")
        return "Linux";
    if (system == "darwin")
        return "macOS";
    return system;
}

// Avoids naming the system twice: "linux" with "Linux 6.1" stays "Linux 6.1", while "linux" with
// "Ubuntu 24.04" becomes "Linux · Ubuntu 24.04". When either part is empty, the other stands
// alone.
std::string systemText(const std::string &system, const std::string &systemName) {
    const std::string shown = shownSystem(system);
    if (!shown.empty() && systemName.rfind(shown, 0) == 0)
        return systemName;
    if (shown.empty())
        return systemName;
    if (systemName.empty())
        return shown;
    return shown + " · " + systemName;
}

std::string seconds(std::chrono::nanoseconds elapsed) {
    const double value = std::chrono::duration<double>(elapsed).count();
    char text[32];
    std::snprintf(text, sizeof text, value < 0.1 ? "%.2f s" : "%.1f s", value);
    return text;
}

} // namespace

std::string MachineWording::title(MachineCheck::Item item) {
    switch (item) {
    case MachineCheck::Item::reachable:
        return "Reachable";
    case MachineCheck::Item::system:
        return "System";
    case MachineCheck::Item::thisMac:
        return "This computer?";
    case MachineCheck::Item::alreadyAdded:
        return "Already added?";
    case MachineCheck::Item::tmux:
        return "tmux";
    case MachineCheck::Item::files:
        return "Files";
    case MachineCheck::Item::claudeCode:
        return "Claude Code";
    case MachineCheck::Item::codex:
        return "Codex";
    case MachineCheck::Item::clock:
        return "Clock";
    // The last item returns after the switch, which gives the function a value on every path. With
    // no default label, a compiler can still warn of an item that has no title.
    case MachineCheck::Item::runtimeFolder:
        break;
    }
    return "Runtime folder";
}

// Gives the size of the skew without its direction, in the largest unit that fits, cut to a whole
// number: 5400 seconds are one hour, 90000 are one day. The caller adds "ahead" or "behind".
std::string MachineWording::skewDuration(double skew) {
    const auto whole = static_cast<long long>(std::llround(std::fabs(skew)));
    struct Unit {
        long long seconds;
        icu::MeasureUnit *(*make)(UErrorCode &);
    };
    // Must stay ordered from largest to smallest, because the loop takes the first unit that fits.
    static const Unit units[] = {{86400, icu::MeasureUnit::createDay},
                                 {3600, icu::MeasureUnit::createHour},
                                 {60, icu::MeasureUnit::createMinute},
                                 {1, icu::MeasureUnit::createSecond}};
    UErrorCode status = U_ZERO_ERROR;
    icu::MeasureFormat format(icu::Locale::getDefault(), UMEASFMT_WIDTH_WIDE, status);
    for (const Unit &unit : units) {
        // Seconds are accepted whatever the amount, so a skew of zero still finds a unit.
        if (whole < unit.seconds && unit.seconds != 1)
            continue;
        // The create functions return a new object that the caller owns; the Measure below adopts
        // it, so it must not be deleted here.
        icu::MeasureUnit *measured = unit.make(status);
        if (U_FAILURE(status) || !measured)
            break;
        const icu::Measure measure(
            icu::Formattable(static_cast<std::int64_t>(whole / unit.seconds)), measured, status);
        icu::UnicodeString text;
        icu::FieldPosition position;
        format.formatMeasures(&measure, 1, text, position, status);
        if (U_SUCCESS(status) && !text.isEmpty())
            return toUtf8(text);
        // Only one unit is tried. ICU functions do nothing once the status holds an error, so
        // going on to a smaller unit would not help.
        break;
    }
    // Reached when ICU could not make or format the measure; this text is English in any locale.
    return std::to_string(static_cast<long long>(std::fabs(skew))) + " seconds";
}

MachineWording::CheckLine MachineWording::line(const MachineCheck &check, const std::string &name,
                                               const AddedAs &addedAs,
                                               const std::optional<std::string> &home) {
    // Each alternative of the variant needs a lambda here, or the call doesn't compile. The
    // captures by reference are sound because the chosen lambda runs before this function returns.
    return std::visit(
        CheckVisitor{
            [](const MachineCheck::Pending &) { return CheckLine{}; },
            [](const MachineCheck::Reachable &reached) {
                return CheckLine{Verdict::passed, "Signed in as " + reached.user + " (" +
                                                      seconds(reached.elapsed) + ")"};
            },
            [](const MachineCheck::Unreachable &unreached) {
                // A failure recognised as no ssh answering gets a sentence of its own, with ssh's
                // last line kept beside it; otherwise that last line is the whole text.
                if (unreached.noSSH)
                    return noSSH(*unreached.noSSH, unreached.lastLine);
                return CheckLine{Verdict::failed, unreached.lastLine};
            },
            [](const MachineCheck::System &system) {
                return CheckLine{Verdict::passed, systemText(system.system, system.systemName)};
            },
            [&](const MachineCheck::UnsupportedSystem &system) {
                return CheckLine{Verdict::failed,
                                 system.busybox
                                     ? name + "'s tools are BusyBox's, which Corvane can't use yet."
                                     : name + " runs " + system.os +
                                           ", which Corvane can't use yet."};
            },
            [](const MachineCheck::NotThisMac &) {
                return CheckLine{Verdict::passed, "—"};
            },
            [](const MachineCheck::IsThisMac &) {
                return CheckLine{Verdict::failed, "That's this computer."};
            },
            [](const MachineCheck::ThisMacUnknown &unknown) {
                return CheckLine{
                    Verdict::failed,
                    "Corvane can't tell whether this is this computer: " + unknown.reason + "."};
            },
            [](const MachineCheck::NotAddedYet &) {
                return CheckLine{Verdict::passed, "—"};
            },
            [&](const MachineCheck::AlreadyAdded &added) {
                // The lookup may be unset or may know no name for the machine; both fall back to
                // the name of the computer being checked.
                const std::string other =
                    (addedAs ? addedAs(added.machine) : std::nullopt).value_or(name);
                return CheckLine{Verdict::failed, "That's " + other + ", which is already added."};
            },
            [&](const MachineCheck::Tmux &found) { return tmux(found.support, name); },
            [](const MachineCheck::Files &found) { return files(found.support); },
            [&](const MachineCheck::Tool &found) {
                // A tool that is absent is a caution, not a failure. One that is found shows its
                // path, then its version if that is known.
                if (!found.tool.path)
                    return CheckLine{Verdict::caution, "Not found on the login shell's PATH"};
                std::string text = abbreviated(*found.tool.path, home);
                if (found.tool.version)
                    text += " · " + *found.tool.version;
                if (found.provider == ProviderID::codex && found.tool.runsInBackgroundService)
                    text += " · runs sessions in its background service";
                return CheckLine{Verdict::passed, text};
            },
            [](const MachineCheck::Clock &clock) {
                // Up to a minute either way counts as in step. A skew of -7200 goes on to read "2
                // hours behind this computer." in English, the sign choosing the word.
                if (std::fabs(clock.skew) <= 60)
                    return CheckLine{Verdict::passed, "In step"};
                return CheckLine{
                    Verdict::caution,
                    skewDuration(clock.skew) +
                        (clock.skew > 0 ? " ahead of this computer." : " behind this computer.") +
                        " Times on its sessions will be off by that much."};
            },
            [&](const MachineCheck::RuntimeFolder &folder) {
                // Tested before the path, so a folder that was removed is reported as removed even
                // if its path also has characters that rule out live sessions.
                if (folder.gone)
                    return CheckLine{Verdict::caution,
                                     "Removed on " + name +
                                         ". Corvane makes it again when it next connects, "
                                         "within five minutes while connected."};
                if (folder.terminalSafe)
                    return CheckLine{Verdict::passed, abbreviated(folder.path, home)};
                return CheckLine{Verdict::caution, "Its path has a ' or \\ in it, so sessions "
                                                   "there can be listed but not opened live."};
            },
        },
        check.value());
}

MachineWording::CheckLine MachineWording::notRun() {
    return CheckLine{Verdict::notRun, "Not run"};
}

MachineWording::CheckLine MachineWording::waitingForSignIn() {
    return CheckLine{Verdict::waiting, "Waiting for you to sign in"};
}

MachineWording::CheckLine MachineWording::noSSH(const core::NoSSHAnswer &answer,
                                                const std::string &lastLine) {
    using Kind = core::NoSSHAnswer::Kind;
    // Host and port are named only when both are known; one alone gives the general phrase.
    const std::string where = answer.host.empty() || answer.port.empty()
                                  ? "that address and port"
                                  : answer.host + " port " + answer.port;
    std::string why;
    switch (answer.kind) {
    case Kind::refused:
        why = "the connection was refused";
        break;
    case Kind::closedBeforeGreeting:
        why = "what answered closed the connection before ssh's greeting";
        break;
    case Kind::noAnswer:
        why = "nothing answered in time";
        break;
    }
    return CheckLine{Verdict::failed,
                     "Nothing answering ssh was found at " + where + ": " + why + ".", lastLine};
}

MachineWording::CheckLine MachineWording::tmux(const core::RemoteTmuxSupport &support,
                                               const std::string &name) {
    using Kind = core::RemoteTmuxSupport::Kind;
    // Only tmux that holds sessions passes. The other kinds are cautions that share one
    // consequence, sessions ending with the connection, and differ in the cause they give.
    switch (support.kind) {
    case Kind::holds: {
        std::string text = support.version + " · sessions keep running when the connection drops";
        // The sentence is added after a full stop, so it has to begin with a capital and close
        // itself, which lossesSentence sees to.
        if (!support.losses.empty())
            text += ". " + lossesSentence(support.losses);
        return {Verdict::passed, text};
    }
    case Kind::tooOld:
        return {Verdict::caution, support.version + " is too old (3.2a or later) · sessions there "
                                                    "end when the connection does."};
    case Kind::unusable:
        return {Verdict::caution, support.version + " · " + support.reason +
                                      " · sessions there end when the connection does."};
    case Kind::missing:
        break;
    }
    return {Verdict::caution, "Not found · sessions there end when the connection does. Install "
                              "tmux on " +
                                  name + " to keep them running."};
}

// Joins one clause for each loss into a single sentence, in the order given, and ends it with a
// note about tmux 3.4 in parentheses. No losses give empty text, which also protects the access to
// the first character further down.
std::string
MachineWording::lossesSentence(const std::vector<core::RemoteTmuxSupport::TmuxLoss> &losses) {
    using Loss = core::RemoteTmuxSupport::TmuxLoss;
    if (losses.empty())
        return {};
    std::vector<std::string> clauses;
    for (Loss loss : losses)
        switch (loss) {
        case Loss::links:
            clauses.push_back("links the agents print can't be clicked");
            break;
        case Loss::themeQueries:
            clauses.push_back("the agents can't tell whether the theme is light or dark");
            break;
        case Loss::deadPaneLine:
            clauses.push_back("a session that ended shows a line from tmux under its last screen");
            break;
        }
    std::string text;
    std::string note;
    if (clauses.size() == 1) {
        text = clauses.front();
        note = "tmux 3.4 doesn't have this";
    } else {
        // Stops before the last clause, which is added with "and" after the loop: three clauses
        // read "a, b, and c".
        for (std::size_t index = 0; index + 1 < clauses.size(); ++index)
            text += (index ? ", " : "") + clauses[index];
        text += ", and " + clauses.back();
        note = clauses.size() == 2 ? "tmux 3.4 has both" : "tmux 3.4 has none of these";
    }
    // The clauses are written in lower case so that they can stand anywhere in the list; whichever
    // came first is capitalised here. The cast is needed because toupper is undefined for negative
    // char values.
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text + " (" + note + ").";
}

// Editable files pass even when a save drops access lists, which the text then mentions. Read-only
// and unreadable are cautions, and read-only names the missing piece that caused it.
MachineWording::CheckLine MachineWording::files(const core::RemoteFileSupport &support) {
    using Kind = core::RemoteFileSupport::Kind;
    switch (support.kind) {
    case Kind::editable:
        if (support.keepsAccessLists)
            return {Verdict::passed, "Files can be edited here"};
        // The parenthesis never wraps: no-break spaces and a non-breaking hyphen.
        return {Verdict::passed, "Files can be edited here · access lists aren't kept by a save "
                                 "(no\u00A0cp\u00A0\u2011\u2011attributes\u2011only)"};
    case Kind::readOnly:
        switch (support.cause) {
        case ReadOnlyCause::noDigestTool:
            return {Verdict::caution,
                    "sha256sum, shasum or openssl was not found · files here open read-only"};
        case ReadOnlyCause::noBase64Decoder:
            return {Verdict::caution, "base64 can't decode · files here open read-only"};
        case ReadOnlyCause::noRuntimeFolder:
            // Shares the return below the inner switch, so a cause without a case of its own would
            // be worded as a missing folder too.
            break;
        }
        return {Verdict::caution,
                "Corvane's folder there couldn't be made · files here open read-only"};
    case Kind::unreadable:
        break;
    }
    return {Verdict::caution,
            "Can't be read · its find, stat or realpath isn't one Corvane can use"};
}

} // namespace corvane::ui
