/*
 * Builds the finder's texts and splits paths for its rows. Positions count user-perceived
 * characters, not bytes, so pieces and highlighted cut text with the same function to keep their
 * indices in step.
 */
#include "CorvaneUI/Files/Finders/OpenFilePresentation.h"

#include "CorvaneUI/Presentation/MachineWording.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace corvane::ui::OpenFilePresentation {

namespace {

// The text cut into user-perceived characters, each as UTF-8.
std::vector<std::string> characters(const std::string &text) {
    const QString wide = QString::fromStdString(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, wide);
    std::vector<std::string> cut;
    qsizetype start = 0;
    // Each boundary closes one character, and -1 marks the end, so an empty text gives an empty
    // list.
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        cut.push_back(wide.mid(start, end - start).toStdString());
        start = end;
    }
    return cut;
}

} // namespace

std::string prompt(const std::optional<std::string> &machineName) {
    return machineName ? MachineWording::openFilePrompt(*machineName) : "Open a file by name";
}

std::string listing(const std::optional<std::string> &machineName) {
    return machineName ? MachineWording::listingFiles(*machineName) : "Listing files\u2026";
}

std::string emptyText(bool isLoading, const std::string &query,
                      const std::optional<std::string> &machineName) {
    // Loading is tested first, so nothing is declared missing while files are still being listed.
    if (isLoading)
        return listing(machineName);
    return query.empty() ? "No files." : "Nothing matches.";
}

RowPieces pieces(const std::string &path) {
    RowPieces made;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        made.name = path;
    } else {
        made.folder = path.substr(0, slash);
        made.name = path.substr(slash + 1);
    }
    // For "café/a.txt" this is 10 - 5 = 5, where a byte count would give 6.
    made.nameOffset = characters(path).size() - characters(made.name).size();
    // A leading dot starts no extension: ".gitignore" has none, while "a.tar.gz" has "gz".
    if (const auto dot = made.name.rfind('.'); dot != std::string::npos && dot > 0)
        made.extension = made.name.substr(dot + 1);
    return made;
}

std::vector<Run> highlighted(const std::string &text, std::size_t offset,
                             const std::vector<std::size_t> &matched) {
    std::vector<Run> runs;
    // Matched positions refer to the whole path, so counting starts at the offset. The text "main"
    // at offset 4 with 4 and 5 matched gives a bold "ma" and a plain "in".
    std::size_t at = offset;
    for (const std::string &character : characters(text)) {
        const bool bold = std::find(matched.begin(), matched.end(), at++) != matched.end();
        if (runs.empty() || runs.back().bold != bold)
            runs.push_back({character, bold});
        else
            runs.back().text += character;
    }
    return runs;
}

} // namespace corvane::ui::OpenFilePresentation
