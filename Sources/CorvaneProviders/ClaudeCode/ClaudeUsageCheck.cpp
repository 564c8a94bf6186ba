/*
 * Builds the command that runs /usage in print mode and judges what came back as checked, failed
 * or unexpected. The judgement decodes standard output into a result object, then looks at turns
 * and cost, then at errors, and last at which command ran; that order decides which outcome wins
 * when several apply. Messages quote the first non-empty line of the output and print the cost in
 * its shortest exact form. Nothing is kept between calls.
 */
#include "CorvaneProviders/ClaudeCode/ClaudeUsageCheck.h"

#include "model/Unicode.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace corvane::providers {

namespace {

using Object = nlohmann::json;

// Strict: a key of the wrong type makes the whole object undecodable.
std::optional<ClaudeUsageCheck::PrintResult> decodeResult(const Object &object) {
    if (!object.is_object())
        return std::nullopt;
    ClaudeUsageCheck::PrintResult result;
    // The checks run on after a bad key and the flag discards the result at the end. A missing key
    // and a null both leave the field empty and do not clear the flag.
    bool valid = true;
    auto text = [&](const char *key, std::optional<std::string> &field) {
        auto found = object.find(key);
        if (found == object.end() || found->is_null())
            return;
        if (!found->is_string())
            valid = false;
        else
            field = found->get<std::string>();
    };
    text("type", result.type);
    text("local_command", result.localCommand);
    text("result", result.result);
    if (auto found = object.find("is_error"); found != object.end() && !found->is_null()) {
        if (!found->is_boolean())
            valid = false;
        else
            result.isError = found->get<bool>();
    }
    if (auto found = object.find("num_turns"); found != object.end() && !found->is_null()) {
        // An unsigned value above INT64_MAX would not fit the signed field, so it is kept out of
        // this branch and ends up invalid.
        if (found->is_number_integer() &&
            !(found->is_number_unsigned() && found->get<std::uint64_t>() > INT64_MAX)) {
            result.numTurns = found->get<std::int64_t>();
        } else if (found->is_number_float() &&
                   std::trunc(found->get<double>()) == found->get<double>() &&
                   std::fabs(found->get<double>()) < 9.2e18) {
            // A whole number written as a float is accepted, so 3.0 gives 3 while 3.5 is invalid.
            // The 9.2e18 bound lies just under 2^63, which keeps the cast within range.
            result.numTurns = static_cast<std::int64_t>(found->get<double>());
        } else {
            valid = false;
        }
    }
    if (auto found = object.find("total_cost_usd"); found != object.end() && !found->is_null()) {
        if (!found->is_number())
            valid = false;
        else
            result.totalCostUSD = found->get<double>();
    }
    if (!valid)
        return std::nullopt;
    return result;
}

// The caller must pass an index inside the text, because the first byte is read unchecked; the
// longer forms check the size before they look ahead. length is written only when the answer is
// true. A CR LF pair counts as two breaks with an empty line between them.
bool isLineBreak(std::string_view text, std::size_t at, std::size_t &length) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r') {
        length = 1;
        return true;
    }
    // NEL (U+0085), LINE SEPARATOR (U+2028), PARAGRAPH SEPARATOR (U+2029).
    if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) {
        length = 2;
        return true;
    }
    if (byte == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[at + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[at + 2]) == 0xA9)) {
        length = 3;
        return true;
    }
    return false;
}

std::string describeTurns(std::int64_t turns) {
    return turns == 1 ? "1 turn" : std::to_string(turns) + " turns";
}

std::string describeCost(double cost) {
    // Zero is handled apart because numberText would give "0.0".
    return cost == 0 ? "$0" : "$" + ClaudeUsageCheck::numberText(cost);
}

// Gives the verb phrase for the sentence composed in outcome, for example "the /usage check ran
// /cost instead (0 turns, $0)".
std::string describeRun(const std::optional<std::string> &localCommand) {
    if (!localCommand)
        return "went to the model as a prompt";
    if (*localCommand != "usage")
        return "ran /" + *localCommand + " instead";
    return "took turns";
}

bool isBlank(std::string_view text) {
    return unicode::trimmingWhitespace(text).empty();
}

} // namespace

Command ClaudeUsageCheck::command(const std::filesystem::path &executable,
                                  const std::filesystem::path &folder,
                                  std::map<std::string, std::string> environment) {
    Command command;
    command.executable = executable;
    // Each item is a separate argument, so the settings JSON stays in one piece. The json output
    // format is what printResult decodes, so the two must change together.
    command.arguments = {"-p",
                         "/usage",
                         "--output-format",
                         "json",
                         "--no-session-persistence",
                         "--strict-mcp-config",
                         "--settings",
                         R"({"disableAllHooks":true})"};
    command.workingDirectory = folder;
    command.environment = std::move(environment);
    command.timeout = std::chrono::seconds(30);
    command.outputLimit = 1024 * 1024;
    command.inheritsEnvironment = true;
    return command;
}

std::optional<ClaudeUsageCheck::PrintResult> ClaudeUsageCheck::printResult(const Bytes &output) {
    // With exceptions turned off, malformed output gives a discarded value, which is tested next,
    // and does not throw.
    Object parsed = Object::parse(output.begin(), output.end(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    // A single object is returned whatever its type, so the caller still has to check for
    // "result". An object that fails to decode is not an array either and ends as no result.
    if (auto single = decodeResult(parsed))
        return single;
    if (!parsed.is_array())
        return std::nullopt;
    std::vector<PrintResult> results;
    for (const auto &element : parsed) {
        auto decoded = decodeResult(element);
        // One element of the wrong shape makes the whole list undecodable.
        if (!decoded)
            return std::nullopt;
        results.push_back(std::move(*decoded));
    }
    // Searching from the back makes the last result win: of the types system, result, assistant,
    // result, the fourth is returned.
    for (auto it = results.rbegin(); it != results.rend(); ++it) {
        if (it->type == "result")
            return *it;
    }
    return std::nullopt;
}

std::optional<std::string> ClaudeUsageCheck::firstLine(std::string_view text) {
    std::size_t start = 0;
    // The loop also visits the position just past the end, so a last line without a break is still
    // found. In "\n\nab\ncd" the two empty lines move start to 2, the break at 4 ends the line,
    // and "ab" is returned. A line of spaces counts as non-empty.
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t length = 0;
        if (at == text.size() || isLineBreak(text, at, length)) {
            if (at > start)
                return unicode::prefixGraphemes(text.substr(start, at - start), 200);
            if (at == text.size())
                break;
            at += length;
            start = at;
        } else {
            // Stepping by single bytes is enough, since in UTF-8 no byte that starts a line break
            // can occur inside another character.
            ++at;
        }
    }
    return std::nullopt;
}

std::string ClaudeUsageCheck::numberText(double value) {
    // NaN and the infinities have no exponent part, so they must be gone before the text is split
    // at 'e'.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string scientific(buffer, end);
    // "-d.ddde±xx": split into the significant digits and the decimal exponent.
    auto e = scientific.find('e');
    // For 0.0123 the text is "1.23e-02", which gives the digits 123 and the exponent -2.
    std::string mantissa = scientific.substr(0, e);
    int exponent = std::atoi(scientific.c_str() + e + 1);
    bool negative = mantissa.front() == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits += c;
    }
    std::string text;
    // Outside this range the exponent form is kept, with at least two exponent digits: 0.00001 has
    // exponent -5 and becomes "1e-05".
    if (exponent < -4 || exponent >= 16) {
        text = digits.substr(0, 1);
        if (digits.size() > 1)
            text += "." + digits.substr(1);
        char exponentText[16];
        std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+',
                      std::abs(exponent));
        text += exponentText;
    } else if (exponent < 0) {
        // The exponent -2 puts one zero after the point, so the digits 123 become "0.0123".
        text = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        auto whole = static_cast<std::size_t>(exponent) + 1;
        // Missing whole digits are filled with zeros: 1500 has digits 15 and exponent 3, so two
        // zeros and ".0" give "1500.0". With more digits than that the point goes between them, as
        // in 12.5.
        if (digits.size() <= whole) {
            text = digits + std::string(whole - digits.size(), '0') + ".0";
        } else {
            text = digits.substr(0, whole) + "." + digits.substr(whole);
        }
    }
    return negative ? "-" + text : text;
}

PlanUsageCheckOutcome ClaudeUsageCheck::outcome(const CommandResult &result) {
    std::string outputText = result.outputText();
    std::string errorText = result.errorText();
    // The error stream is preferred as the detail, and standard output is used only when it has no
    // non-empty line.
    std::optional<std::string> detail = firstLine(errorText);
    if (!detail)
        detail = firstLine(outputText);
    std::string code = std::to_string(result.exitCode);

    auto parsed = printResult(result.standardOutput);
    if (parsed && parsed->type == "result") {
        // Both figures must be present from here on, because composed dereferences them without a
        // check.
        if (!parsed->numTurns || !parsed->totalCostUSD)
            return PlanUsageCheckOutcome::unexpected(
                "the /usage check\u2019s result no longer says how many turns it took or what "
                "it cost");
        auto composed = [&] {
            return "the /usage check " + describeRun(parsed->localCommand) + " (" +
                   describeTurns(*parsed->numTurns) + ", " + describeCost(*parsed->totalCostUSD) +
                   ")";
        };
        // Turns or cost outrank an error, so a run that failed after reaching the model is
        // unexpected and not failed. One turn at 0.0123 without a local command reads "went to the
        // model as a prompt (1 turn, $0.0123)".
        if (*parsed->numTurns != 0 || *parsed->totalCostUSD != 0)
            return PlanUsageCheckOutcome::unexpected(composed());
        // A missing is_error counts as no error, but a nonzero exit code is enough on its own. The
        // reason comes from the result text, then the detail, then a fixed phrase.
        if (parsed->isError.value_or(false) || result.exitCode != 0) {
            std::optional<std::string> why;
            if (parsed->result)
                why = firstLine(*parsed->result);
            if (!why)
                why = detail;
            return PlanUsageCheckOutcome::failed(why.value_or("/usage failed"));
        }
        // An absent local command also differs from "usage", so a free run that does not name its
        // command is not accepted as checked.
        if (parsed->localCommand != "usage")
            return PlanUsageCheckOutcome::unexpected(composed());
        return PlanUsageCheckOutcome::checked();
    }

    // With blank output the exit code decides: nonzero is a failure, zero is unexpected.
    if (isBlank(outputText)) {
        if (result.exitCode != 0)
            return PlanUsageCheckOutcome::failed("claude exited with code " + code +
                                                 (detail ? ": " + *detail : std::string()));
        return PlanUsageCheckOutcome::unexpected(
            "the /usage check printed no result Corvane can read" +
            (detail ? ": \u201c" + *detail + "\u201d" : std::string()));
    }
    // Output that is present but not a usable result is unexpected even after a nonzero exit; the
    // code is only added to the text.
    std::string text = "the /usage check printed no result Corvane can read";
    if (result.exitCode != 0)
        text += ", and exited with code " + code;
    if (detail)
        text += ": \u201c" + *detail + "\u201d";
    return PlanUsageCheckOutcome::unexpected(text);
}

} // namespace corvane::providers
