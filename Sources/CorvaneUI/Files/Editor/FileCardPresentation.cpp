/*
 * Words the card that stands in for a file the editor does not show as text. `summary` puts the
 * size and type on one line, then the modification time, then the reason, while `buttons` picks
 * the actions by whether the file is on another computer. Sizes go through `sized`, so the summary
 * and `size` use the same decimal units.
 */
#include "CorvaneUI/Files/Editor/FileCardPresentation.h"

#include "CorvaneUI/Platform/SystemOpener.h"

#include "model/Date.h"

#include <QDateTime>

#include <cmath>
#include <utility>

namespace corvane::ui {

namespace {

int standardDecimals(std::int64_t bytes) {
    // In an English locale 999,000 bytes reads "999 kB" and 1,500,000 reads "1.5 MB".
    return bytes < 1000 * 1000 ? 0 : 1;
}

std::string sized(std::int64_t bytes, int decimals, const QLocale &locale) {
    return locale.formattedDataSize(bytes, decimals, QLocale::DataSizeSIFormat).toStdString();
}

// The file's size and the editor's limit, as the card's sentence sets them against each other.
// Two sizes that read the same would contradict it: both get one more decimal at a time until
// they differ, as far as the units can tell bytes apart.
std::pair<std::string, std::string> overLimit(std::int64_t bytes, const QLocale &locale) {
    constexpr int byteExact = 9;
    int extra = 0;
    // For 8,388,609 bytes against the limit of 8,388,608, both read 8.4 MB at one decimal and
    // still agree at five (8.38861); at six they part as 8.388609 and 8.388608.
    for (;;) {
        const int decimals = standardDecimals(bytes) + extra;
        std::pair texts{sized(bytes, decimals, locale),
                        sized(FileCardPresentation::editorLimit,
                              standardDecimals(FileCardPresentation::editorLimit) + extra, locale)};
        // The cap on decimals ends the loop even when the two sizes are equal and no precision
        // could separate them.
        if (texts.first != texts.second || decimals >= byteExact)
            return texts;
        ++extra;
    }
}

} // namespace

std::string FileCardPresentation::size(std::int64_t bytes, const QLocale &locale) {
    return sized(bytes, standardDecimals(bytes), locale);
}

std::string FileCardPresentation::summary(const FileCard &card, const QLocale &locale,
                                          const QTimeZone &zone) {
    const bool tooLarge = card.kind == core::FileContentKind::tooLarge;
    // `limit` is filled only for a file that is too large, the one case below that uses it.
    const auto [shown, limit] =
        tooLarge ? overLimit(card.size, locale) : std::pair{size(card.size, locale), std::string()};
    std::string text = shown;
    if (card.typeDescription)
        text += " \u00B7 " + *card.typeDescription;
    if (card.modifiedAt) {
        // Rounds down rather than toward zero, so a time half a second before 1970 becomes -1, not
        // 0.
        const auto seconds =
            static_cast<qint64>(std::floor(date::secondsSince1970(*card.modifiedAt)));
        const QDateTime when = QDateTime::fromSecsSinceEpoch(seconds, zone);
        text += "\nModified " + locale.toString(when, QLocale::ShortFormat).toStdString();
    }
    switch (card.kind) {
    case core::FileContentKind::binary:
        text += "\nNot a text file, so it is not shown here.";
        break;
    case core::FileContentKind::tooLarge:
        text += "\nLarger than the " + limit + " the editor opens.";
        break;
    case core::FileContentKind::text:
        break;
    }
    return text;
}

std::vector<FileCardPresentation::Button> FileCardPresentation::buttons(const FileCard &card) {
    if (card.machine)
        return {{"Copy Path", Action::copyPath}};
    return {{"Open with Default App", Action::openWithDefaultApp},
            {SystemOpener::revealTitle, Action::reveal}};
}

} // namespace corvane::ui
