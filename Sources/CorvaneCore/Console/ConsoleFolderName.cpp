/*
 * Runs a proposed folder name through a sequence of tests and reports the first that fails as a
 * refusal, which can word its own reply. The order is blank, control character, slash, leading
 * dot, then length, so a name with several problems gets a single reason. Nothing here touches the
 * file system.
 */
#include "CorvaneCore/Console/ConsoleFolderName.h"

#include "CorvaneCore/Console/ConsoleText.h"

#include "model/Unicode.h"

#include <algorithm>

namespace corvane::core::ConsoleFolderName {

namespace {

// General categories Cc, Zl and Zp.
bool isControl(char32_t scalar) {
    return scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F) || scalar == 0x2028 ||
           scalar == 0x2029;
}

} // namespace

std::string Refusal::reply() const {
    switch (kind) {
    case Kind::empty:
        return "Give the new folder a name, such as \"new folder invoice-tool\".";
    case Kind::slash:
        return "A folder's name can't have a \"/\" in it. Give it one name, such as \"new folder "
               "invoice-tool\".";
    case Kind::leadingDot:
        return "A folder's name can't start with \".\", which would hide it.";
    case Kind::controlCharacter:
        return "A folder's name can't have a line break or another control character in it.";
    case Kind::tooLong:
        return "That name is " + std::to_string(length) +
               " characters long. A new folder's name can be up to " +
               std::to_string(characterLimit) + ".";
    }
    return {};
}

std::optional<Refusal> refusal(std::string_view name) {
    // Blanks are trimmed for this test alone; the later ones see the name as given, so surrounding
    // blanks count towards its length.
    if (ConsoleText::trimmedOfBlanks(name).empty())
        return Refusal{Refusal::Kind::empty};
    const auto scalars = ConsoleText::scalars(name);
    if (std::any_of(scalars.begin(), scalars.end(), isControl))
        return Refusal{Refusal::Kind::controlCharacter};
    if (name.find('/') != std::string_view::npos)
        return Refusal{Refusal::Kind::slash};
    // Taking front() needs a non-empty name, which the blank test above has ensured.
    if (name.front() == '.')
        return Refusal{Refusal::Kind::leadingDot};
    const auto length = unicode::graphemeCount(name);
    // A name of exactly 64 characters passes; one of 65 is refused and carries its count into the
    // reply.
    if (length > characterLimit)
        return Refusal{Refusal::Kind::tooLong, length};
    return std::nullopt;
}

} // namespace corvane::core::ConsoleFolderName
