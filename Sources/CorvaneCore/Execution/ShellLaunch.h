#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace corvane::core::ShellLaunch {

using Environment = std::map<std::string, std::string>;
// Whether a locale of the given name ("en_GB.UTF-8") is installed.
using LocaleTest = std::function<bool(const std::string &)>;

// The application's own process environment.
Environment processEnvironment();

// The default test: the C library can make the locale.
bool localeExists(const std::string &name);

// The user's login shell: the password database's shell, else SHELL from `environment`, else
// "/bin/zsh", the first of them that is an executable file; "/bin/sh" when none is.
std::filesystem::path loginShell(const Environment &environment);

// The environment of a plain shell beside a session, from the application's own environment
// (`app`): what belongs to the shell itself is dropped, the common launch rules are applied,
// and LANG is added for `locale` when no LANG, LC_ALL or LC_CTYPE is set.
Environment environment(const Environment &app, const std::string &locale,
                        const LocaleTest &hasLocale = localeExists);

// The LANG value for a locale identifier such as "en_GB" or "de_DE@calendar=gregorian":
// its part before "@" with ".UTF-8" when that locale exists, else "en_US.UTF-8".
std::string lang(const std::string &locale, const LocaleTest &hasLocale = localeExists);

// The process's current folder; absent when it cannot be read.
std::optional<std::filesystem::path> workingDirectory(pid_t pid);

// The name of the program in the foreground of the shell's terminal; absent while the shell
// itself is in front, or when it cannot be told. "a program" when the foreground process's
// name cannot be read.
std::optional<std::string> foregroundProgram(pid_t shell);

} // namespace corvane::core::ShellLaunch
