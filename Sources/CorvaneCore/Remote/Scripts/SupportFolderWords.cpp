/*
 * Builds one clause about a removed folder: "on " and the name when one is given, even an empty
 * one, otherwise "there".
 */
#include "CorvaneCore/Remote/Scripts/SupportFolderWords.h"

namespace corvane::core::SupportFolderWords {

std::string removed(std::optional<std::string_view> computer) {
    const std::string where = computer ? "on " + std::string(*computer) : std::string("there");
    return "Corvane's folder " + where +
           " was removed; the next connect, within five minutes, makes it again, so try again "
           "then";
}

} // namespace corvane::core::SupportFolderWords
