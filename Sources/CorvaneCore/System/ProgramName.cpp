/*
 * Walks the argument once from left to right, keeping the latest piece between slashes.
 */
#include "CorvaneCore/System/ProgramName.h"

namespace corvane::core {

std::string programName(const std::string &argument) {
    std::string last;
    std::size_t begin = 0;
    while (begin <= argument.size()) {
        const auto slash = argument.find('/', begin);
        const auto end = slash == std::string::npos ? argument.size() : slash;
        // Skipping empty pieces lets "/usr/bin/" still give "bin".
        if (end > begin)
            last = argument.substr(begin, end - begin);
        if (slash == std::string::npos)
            break;
        begin = slash + 1;
    }
    // Empty here only for "" or slashes alone.
    return last.empty() ? argument : last;
}

} // namespace corvane::core
