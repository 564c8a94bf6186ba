/*
 * Builds a shell script that checks a pid against a recorded start and prints one word, and turns
 * that output back into an `Answer`. `script` picks the check by the kind of proof; each check
 * exits early with its own word, so the last step, a hang-up or a plain `still`, is reached only
 * when the start matched. The words echoed by the script must stay equal to those of `name`, which
 * `answer` compares with.
 */
#include "CorvaneCore/Execution/ExternalStopScript.h"

#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"

#include <array>
#include <chrono>

namespace corvane::core::ExternalStopScript {

namespace {

// Fixed English abbreviations, so that the text never follows the process locale.
constexpr std::array<std::string_view, 7> weekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string twoDigits(long long value) {
    std::string text = std::to_string(value);
    return value < 10 ? "0" + text : text;
}

// Everything through the last `) ` is cut, because the command name in parentheses may itself hold
// blanks or brackets. The words left begin at field 3, so the state is `$1` and field 22 is
// `${20}`. A line that cannot be read means `gone` only if the process's directory is missing too.
std::string ticksBlock(std::uint64_t ticks) {
    return "cv_s=''\n"
           "{ IFS= read -r cv_s < \"$cv_proc/$cv_p/stat\"; } 2>/dev/null\n"
           "if [ -z \"$cv_s\" ]; then\n"
           "  if [ -e \"$cv_proc/$cv_p\" ]; then echo unknown; else echo gone; fi\n"
           "  exit 0\n"
           "fi\n"
           "set -- ${cv_s##*\") \"}\n"
           "[ \"${20:-}\" = " +
           RemoteQuoting::singleQuoted(std::to_string(ticks)) +
           " ] || { echo another; exit 0; }\n"
           // Ended, it only waits for its parent to collect it.
           "case $1 in Z|X|x) echo gone; exit 0 ;; esac";
}

// The unquoted `set -- $cv_s` splits at blanks and `$*` joins with single ones, so once the state
// is shifted off, a day padded to `Dec  3` compares as `Dec 3`. When `ps` prints nothing, signal 0
// probes the pid; its failure means `gone` only if the message says so, since a lack of permission
// fails as well.
std::string textBlock(const std::string &text) {
    return "cv_s=$(TZ=UTC LC_ALL=C ps -o stat=,lstart= -p \"$cv_p\" 2>/dev/null)\n"
           "if [ -z \"$cv_s\" ]; then\n"
           "  if kill -s 0 \"$cv_p\" 2>/dev/null; then echo unknown; exit 0; fi\n"
           "  case $(LC_ALL=C kill -s 0 \"$cv_p\" 2>&1) in\n"
           "    *'o such process'*) echo gone ;;\n"
           "    *) echo unknown ;;\n"
           "  esac\n"
           "  exit 0\n"
           "fi\n"
           "set -- $cv_s\n"
           "cv_z=$1\n"
           "shift\n"
           "[ \"$*\" = " +
           RemoteQuoting::singleQuoted(text) +
           " ] || { echo another; exit 0; }\n"
           "case $cv_z in Z*) echo gone; exit 0 ;; esac";
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

std::string_view name(Answer answer) {
    switch (answer) {
    case Answer::sent:
        return "sent";
    case Answer::still:
        return "still";
    case Answer::gone:
        return "gone";
    case Answer::another:
        return "another";
    case Answer::refused:
        return "refused";
    case Answer::unreadable:
        break;
    }
    return "unreadable";
}

std::string startText(Date date) {
    using namespace std::chrono;
    // Rounding down, not towards zero, keeps the time of day non-negative for dates before 1970.
    const auto seconds = floor<std::chrono::seconds>(date);
    const auto day = floor<days>(seconds);
    const year_month_day ymd{day};
    const hh_mm_ss time{seconds - day};
    const weekday wd{day};
    // `c_encoding` counts from Sunday as 0, while months count from 1, hence the subtraction. The
    // day stays unpadded to match the script's reduced blanks.
    return std::string(weekdays[wd.c_encoding()]) + " " +
           std::string(months[static_cast<unsigned>(ymd.month()) - 1]) + " " +
           std::to_string(static_cast<unsigned>(ymd.day())) + " " +
           twoDigits(time.hours().count()) + ":" + twoDigits(time.minutes().count()) + ":" +
           twoDigits(time.seconds().count()) + " " + std::to_string(static_cast<int>(ymd.year()));
}

RemoteScript script(std::int32_t pid, const Proof &proof, std::string_view procRoot, bool signal) {
    std::string body = "cv_p=" + std::to_string(pid) + "\n";
    body += "cv_proc=" + RemoteQuoting::singleQuoted(procRoot) + "\n";
    if (const auto *ticks = std::get_if<StartTicks>(&proof))
        body += ticksBlock(ticks->ticks);
    else
        body += textBlock(std::get<StartText>(proof).text);
    body += "\n";
    body += signal ? "if kill -s HUP \"$cv_p\" 2>/dev/null; then echo sent; else echo refused; fi"
                   : "echo still";
    return RemoteScript(std::move(body), RemoteToken::make("CORVANE_"));
}

// Blanks around the word, such as the newline `echo` adds, are dropped; a second word or line
// makes the answer `unreadable`.
Answer answer(const Bytes &output) {
    std::string text(output.begin(), output.end());
    std::size_t first = 0;
    while (first < text.size() && isBlank(text[first]))
        ++first;
    std::size_t last = text.size();
    while (last > first && isBlank(text[last - 1]))
        --last;
    const std::string_view word(text.data() + first, last - first);
    for (Answer candidate :
         {Answer::sent, Answer::still, Answer::gone, Answer::another, Answer::refused}) {
        if (word == name(candidate))
            return candidate;
    }
    return Answer::unreadable;
}

} // namespace corvane::core::ExternalStopScript
