/*
 * Checks the summary text and the buttons of a file card, with the locale and time zone passed in
 * so that the strings do not follow the settings of the computer running the tests. One card is
 * first a binary file here, then an oversized file on another computer.
 */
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
    // The date is built with the same QLocale call, so the test does not depend on how Qt writes
    // the short format.
    EXPECT_EQ(
        binary,
        FileCardPresentation::size(1536, english) + " \u00B7 Binary data\nModified " +
            english.toString(QDateTime::fromSecsSinceEpoch(1700000000, utc), QLocale::ShortFormat)
                .toStdString() +
            "\nNot a text file, so it is not shown here.");
    // The comparison above uses the same size function on both sides; this fixes the rounding
    // itself: 1536 bytes are 1.536 kB, shown as 2 kB.
    EXPECT_NE(binary.find("2 kB"), std::string::npos) << binary;
    EXPECT_EQ(FileCardPresentation::buttons(card),
              (std::vector<FileCardPresentation::Button>{
                  {"Open with Default App", FileCardPresentation::Action::openWithDefaultApp},
                  {"Reveal in the File Manager", FileCardPresentation::Action::reveal}}));

    card.kind = core::FileContentKind::tooLarge;
    // Without a type and a date, their separator and the Modified line go as well.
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

// A size over the limit never reads as the limit itself: where the two would read the same, both
// are given one more decimal at a time until they differ.
TEST(FileCardPresentationTest, ASizeOverTheLimitReadsOtherThanTheLimit) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // At one decimal 8449999 and the limit 8388608 both read 8.4, so two are used: 8.45 and 8.39.
    // One byte over the limit takes all six.
    const struct {
        std::int64_t size;
        const char *summary;
    } cases[] = {
        {9000000, "9.0 MB\nLarger than the 8.4 MB the editor opens."},
        {8449999, "8.45 MB\nLarger than the 8.39 MB the editor opens."},
        {8388703, "8.3887 MB\nLarger than the 8.3886 MB the editor opens."},
        {8388609, "8.388609 MB\nLarger than the 8.388608 MB the editor opens."},
        {20000000000, "20.0 GB\nLarger than the 8.4 MB the editor opens."},
    };
    for (const auto &c : cases) {
        FileCard card;
        card.url = "/p/huge.log";
        card.kind = core::FileContentKind::tooLarge;
        card.size = c.size;
        EXPECT_EQ(FileCardPresentation::summary(card, english, QTimeZone::utc()), c.summary)
            << c.size;
    }
}

} // namespace
} // namespace corvane::ui::testing
