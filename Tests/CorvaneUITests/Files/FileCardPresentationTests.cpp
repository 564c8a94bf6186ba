#include "CorvaneUI/Files/Editor/FileCardPresentation.h"

#include "model/Date.h"

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

TEST(FileCardPresentationTest, SummaryAndButtonsByKindAndComputer) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QTimeZone utc = QTimeZone::utc();
    FileCard card;
    card.url = "/p/logo.bin";
    card.size = 1536;
    card.typeDescription = "Binary data";
    card.modifiedAt = date::fromSecondsSince1970(1700000000); // 2023-11-14 22:13 UTC
    const std::string binary = FileCardPresentation::summary(card, english, utc);
    EXPECT_EQ(
        binary,
        FileCardPresentation::size(1536, english) + " \u00B7 Binary data\nModified " +
            english.toString(QDateTime::fromSecsSinceEpoch(1700000000, utc), QLocale::ShortFormat)
                .toStdString() +
            "\nNot a text file, so it is not shown here.");
    EXPECT_NE(binary.find("2 kB"), std::string::npos) << binary;
    EXPECT_EQ(FileCardPresentation::buttons(card),
              (std::vector<FileCardPresentation::Button>{
                  {"Open with Default App", FileCardPresentation::Action::openWithDefaultApp},
                  {"Reveal in the file manager", FileCardPresentation::Action::reveal}}));

    card.kind = core::FileContentKind::tooLarge;
    card.typeDescription.reset();
    card.modifiedAt.reset();
    card.size = 9000000;
    card.machine = MachineID::fromRawValue("0123456789ab");
    EXPECT_EQ(FileCardPresentation::summary(card, english, utc),
              "9.0 MB\nLarger than the 8.4 MB the editor opens.");
    EXPECT_EQ(FileCardPresentation::buttons(card),
              (std::vector<FileCardPresentation::Button>{
                  {"Copy Path", FileCardPresentation::Action::copyPath}}));
}

} // namespace
} // namespace corvane::ui::testing
