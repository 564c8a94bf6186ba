#pragma once

#include "Views/Window/StartedApplication.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace corvane::ui::testing {

// Makes a shell script the Claude Code program of the settings: it answers its version and its
// help (which offers resuming) as the agent does, fails a one-shot prompt, and runs as a session
// whatever `session` says, with the agent's arguments as $1, $2...
inline void useScriptedAgent(StartedApplication &app, const std::string &session) {
    const auto program = app.root / "bin" / "claude";
    std::filesystem::create_directories(program.parent_path());
    {
        std::ofstream script(program);
        script << "#!/bin/sh\n"
                  "case \"$1\" in\n"
                  "  --version) echo '1.0.0 (Claude Code)'; exit 0 ;;\n"
                  "  --help) echo 'Usage: claude [options] --resume <id>'; exit 0 ;;\n"
                  "  -p) exit 1 ;;\n"
                  "esac\n"
               << session;
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    app.defaults.setString("Executable.claude", program.string());
}

} // namespace corvane::ui::testing
