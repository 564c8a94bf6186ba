#include "CorvaneCore/Remote/Scripts/RemoteProcessLiveness.h"

namespace corvane::core::RemoteProcessLiveness {

std::string functions(std::string_view procRoot) {
    const std::string stat = std::string(procRoot) + "/\"$1\"/stat";
    // Subshells, so that their `set` changes nothing of the caller's. The state is the first
    // field after the command name, which may itself hold blanks and ")".
    return R"sh(cv_runs() (
  set -f
  case $1 in ''|0|-*|*[!0-9]*) exit 1 ;; esac
  if [ -r )sh" +
           stat + R"sh( ]; then
    cv_l=''
    { IFS= read -r cv_l < )sh" +
           stat + R"sh(; } 2>/dev/null
    [ -n "$cv_l" ] || exit 1
    set -- ${cv_l##*) }
    case $1 in ''|Z|X|x) exit 1 ;; esac
    exit 0
  fi
  kill -s 0 "$1" 2>/dev/null || exit 1
  set -- $(ps -o stat= -p "$1" 2>/dev/null)
  case $1 in Z*) exit 1 ;; esac
  exit 0
)
cv_group_runs() (
  set -f
  case $1 in ''|0|-*|*[!0-9]*) exit 1 ;; esac
  kill -s 0 -- "-$1" 2>/dev/null || exit 1
  cv_runs "$1" && exit 0
  cv_g=$1
  cv_l=$(ps -A -o pgid= -o stat= 2>/dev/null)
  [ -n "$cv_l" ] || exit 0
  IFS='
'
  for cv_x in $cv_l; do
    unset IFS
    set -- $cv_x
    [ "$1" = "$cv_g" ] || continue
    case $2 in Z*) ;; *) exit 0 ;; esac
  done
  exit 1
)
)sh";
}

} // namespace corvane::core::RemoteProcessLiveness
