#pragma once

#include "Support/ClaudeScreens.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace corvane::testing {

// A stand-in for an agent that asks Claude Code's folder question before it is up, run with
// /bin/sh -c in a folder that holds the question (see `writeFolderQuestion`). It takes the
// answer, says which choice the keys made ("chose the first" or, after a Down, "chose the
// second"), then echoes each prompt as "prompt: " and the prompt.
inline std::string questioningAgent() {
    return "cat question; read answer; printf '\\033[2J\\033[H'; "
           "case $answer in *'[B'*) echo 'chose the second';; *) echo 'chose the first';; esac; "
           "while read line; do echo \"prompt: $line\"; done";
}

// Writes "question" into the folder: the folder question as the installed claude drew it, with
// its rule as wide as a pane of `columns` and without the blank rows below it, which would
// scroll its top off the pane.
inline void writeFolderQuestion(const std::filesystem::path &folder, int columns) {
    std::string question = claudeScreen("trust-folder");
    std::string drawnRule, rule;
    for (int at = 0; at < 100; ++at)
        drawnRule += "\u2500";
    for (int at = 0; at < columns; ++at)
        rule += "\u2500";
    question.replace(question.find(drawnRule), drawnRule.size(), rule);
    question.erase(question.find_last_not_of(" \n") + 1);
    std::ofstream(folder / "question") << question << "\n";
}

} // namespace corvane::testing
