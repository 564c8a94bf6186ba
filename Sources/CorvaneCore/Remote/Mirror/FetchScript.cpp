#include "CorvaneCore/Remote/Mirror/FetchScript.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"

#include <algorithm>
#include <fmt/format.h>

namespace corvane::core {

namespace {

// Defines cv_fetch (remembers request k), cv_stage (copies one range into its staging file),
// cv_next (reads the group's stat file) and cv_frame (writes a frame's header and trailer).
constexpr std::string_view functionBlock = R"sh(cv_fetch() {
  eval "cv_f$cv_k=\$1 cv_o$cv_k=\$2 cv_l$cv_k=\$3"
  cv_k=$((cv_k + 1))
}
cv_stage() {
  eval "cv_p=\$cv_f$2 cv_o=\$cv_o$2 cv_l=\$cv_l$2"
  if [ "$cv_o" -eq 0 ]; then
    head -c "$cv_l" < "$cv_p"
  else
    tail -c +"$((cv_o + 1))" "$cv_p" | head -c "$cv_l"
  fi > "$CV_P.$1.$2.part" 2>/dev/null
}
cv_next() {
  cv_line=
  if IFS= read -r cv_line <&3; then cv_ok=1
  elif [ -n "$cv_line" ]; then cv_ok=1
  else cv_ok=0
  fi
}
cv_frame() {
  eval "cv_p=\$cv_f$2 cv_o=\$cv_o$2"
  cv_b="$CV_P.$1.$2"
  cv_n=0
  if [ "$cv_ok" = 1 ] && [ "${cv_line#* * }" = "$cv_b.part" ]; then
    cv_n=${cv_line#* }
    cv_n=${cv_n%% *}
    cv_next
  else
    true > "$cv_b.part"
  fi
  cv_i=-
  cv_s=-
  if [ "$cv_ok" = 1 ] && [ "${cv_line#* * }" != "$CV_P.$1.$3.part" ]; then
    if [ "${cv_line#* * }" = "$cv_p" ]; then
      cv_i=${cv_line%% *}
      cv_s=${cv_line#* }
      cv_s=${cv_s%% *}
    fi
    cv_next
  fi
  printf '#fetch\t%s\t%s\t%s\n' "$cv_p" "$cv_o" "$cv_n" > "$cv_b.h.part"
  printf '#post\t%s\t%s\t%s\n' "$cv_p" "$cv_i" "$cv_s" > "$cv_b.t.part"
})sh";

std::string stagingWord(std::size_t group, std::size_t request, std::string_view suffix) {
    return fmt::format("\"$CV_P.{}.{}{}\"", group, request, suffix);
}

std::string statCommand(RemoteConnectReport::StatDialect stat) {
    return stat == RemoteConnectReport::StatDialect::gnu ? "stat -c '%i %s %n' --"
                                                         : "stat -f '%i %z %N' --";
}

std::string stagingFunction(std::size_t s, const std::vector<std::size_t> &group,
                            RemoteConnectReport::StatDialect stat) {
    std::string text = fmt::format("cv_s{}() {{\n", s);
    const std::size_t lanes = std::min<std::size_t>(group.size(), 4);
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        std::vector<std::string> stages;
        for (std::size_t at = lane; at < group.size(); at += lanes) {
            stages.push_back(fmt::format("cv_stage {} {}", s, group[at]));
        }
        text += fmt::format("  {{ {}; }} &\n", fmt::join(stages, "; "));
    }
    text += "  wait\n";
    text += "  " + statCommand(stat);
    for (const std::size_t request : group) {
        text += " " + stagingWord(s, request, ".part") + fmt::format(" \"$cv_f{}\"", request);
    }
    text += fmt::format(" > \"$CV_P.{}.s.part\" 2>/dev/null\n", s);
    text += fmt::format("  exec 3< \"$CV_P.{}.s.part\"; cv_next\n", s);
    for (std::size_t at = 0; at < group.size(); ++at) {
        const std::string next = at + 1 < group.size() ? std::to_string(group[at + 1]) : "-";
        text += fmt::format("  cv_frame {} {} {}\n", s, group[at], next);
    }
    text += "  exec 3<&-\n}";
    return text;
}

std::string emittingFunction(std::size_t s, const std::vector<std::size_t> &group) {
    std::string text = fmt::format("cv_e{}() {{\n  cat --", s);
    for (const std::size_t request : group) {
        text += " " + stagingWord(s, request, ".h.part") + " " + stagingWord(s, request, ".part") +
                " " + stagingWord(s, request, ".t.part");
    }
    text += " 2>/dev/null; cv_c=$?\n";
    text += fmt::format("  rm -f -- \"$CV_P.{}.\"*.part\n", s);
    text += "  [ \"$cv_c\" -lt 128 ]\n}";
    return text;
}

std::string driver(std::size_t groupCount) {
    std::string text = "cv_all() {\n";
    if (groupCount > 0) {
        text += "  cv_s0\n";
    }
    for (std::size_t s = 0; s < groupCount; ++s) {
        if (s + 1 < groupCount) {
            text += fmt::format("  cv_s{} & cv_w=$!\n", s + 1);
            text += fmt::format("  cv_e{} || {{ wait; return; }}\n", s);
            text += "  wait \"$cv_w\"\n";
        } else {
            text += fmt::format("  cv_e{}\n", s);
        }
    }
    text += "  :\n}\ncv_all | gzip -1\nrm -f -- \"$CV_P\".*.part";
    return text;
}

} // namespace

FetchScript::Refusal::Refusal(Kind kind, std::string path) : kind_(kind), path_(std::move(path)) {
    switch (kind_) {
    case Kind::path:
        description_ = FilePathText::quoted(path_) + " cannot be framed";
        break;
    case Kind::length:
        description_ = FilePathText::quoted(path_) + " was asked for no bytes";
        break;
    case Kind::unknownStat:
        description_ = "the computer's stat is neither GNU's nor BSD's";
        break;
    }
}

std::vector<std::vector<std::size_t>>
FetchScript::groups(const std::vector<RemoteFetchRequest> &requests) {
    std::vector<std::vector<std::size_t>> result;
    std::vector<std::size_t> current;
    std::size_t cost = 0;
    for (std::size_t index = 0; index < requests.size(); ++index) {
        const std::size_t requestCost = requests[index].path.size() + 3;
        const std::size_t limit = groupSizes[std::min<std::size_t>(result.size(), 2)];
        if (!current.empty() && (current.size() >= limit || cost + requestCost > groupPathBudget)) {
            result.push_back(std::move(current));
            current.clear();
            cost = 0;
        }
        current.push_back(index);
        cost += requestCost;
    }
    if (!current.empty()) {
        result.push_back(std::move(current));
    }
    return result;
}

FetchScript::FetchScript(std::vector<RemoteFetchRequest> requestList,
                         const std::string &runtimeFolder, RemoteConnectReport::StatDialect stat,
                         std::string startMark)
    : script("", std::move(startMark)), requests(std::move(requestList)) {
    if (stat == RemoteConnectReport::StatDialect::unknown) {
        throw Refusal::unknownStat();
    }
    for (const RemoteFetchRequest &request : requests) {
        if (request.path.find_first_of("\t\n\r") != std::string::npos) {
            throw Refusal::path(request.path);
        }
        if (request.length < 1 || request.offset < 0) {
            throw Refusal::length(request.path);
        }
    }
    stagingPrefix = runtimeFolder + "/fetch." + RemoteToken::make("").substr(0, 16);

    std::string body = "CV_P=" + RemoteQuoting::singleQuoted(stagingPrefix) + "\n";
    body += functionBlock;
    body += "\ncv_k=0\n";
    for (const RemoteFetchRequest &request : requests) {
        body += fmt::format("cv_fetch {} {} {}\n", RemoteQuoting::singleQuoted(request.path),
                            request.offset, request.length);
    }
    const auto grouped = groups(requests);
    for (std::size_t s = 0; s < grouped.size(); ++s) {
        body += stagingFunction(s, grouped[s], stat) + "\n";
        body += emittingFunction(s, grouped[s]) + "\n";
    }
    body += driver(grouped.size());
    script.body = std::move(body);
}

} // namespace corvane::core
