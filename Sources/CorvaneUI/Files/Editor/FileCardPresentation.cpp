#include "CorvaneUI/Files/Editor/FileCardPresentation.h"

#include "model/Date.h"

#include <QDateTime>

#include <cmath>

namespace corvane::ui {

std::string FileCardPresentation::size(std::int64_t bytes, const QLocale &locale) {
    return locale.formattedDataSize(bytes, bytes < 1000 * 1000 ? 0 : 1, QLocale::DataSizeSIFormat)
        .toStdString();
}

std::string FileCardPresentation::summary(const FileCard &card, const QLocale &locale,
                                          const QTimeZone &zone) {
    std::string text = size(card.size, locale);
    if (card.typeDescription)
        text += " \u00B7 " + *card.typeDescription;
    if (card.modifiedAt) {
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
        text += "\nLarger than the " + size(editorLimit, locale) + " the editor opens.";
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
            {"Reveal in the file manager", Action::reveal}};
}

} // namespace corvane::ui
