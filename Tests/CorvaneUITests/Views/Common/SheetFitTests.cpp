/*
 * Checks that wrapped texts are never cut: a window has to give each one the height its lines need
 * at the width it really got. One test opens a dialog with messages of three lengths, the other
 * changes the text of a sheet while it is shown. Both measure through expectTextsFit, on texts
 * made by words.
 */
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Views/Common/SheetFit.h"
#include "CorvaneUI/Views/Settings/RemoveMachineDialog.h"
#include "model/StringWarnings.h"

#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

CORVANE_STRING_WARNINGS_OFF
std::string words(int count) {
    std::string text;
    // Every seventh word from the first is a long one, so lines break unevenly: words(3) gives
    // "Unreachable word word".
    for (int at = 0; at < count; ++at)
        text += (at ? " " : "") + std::string(at % 7 == 0 ? "Unreachable" : "word");
    return text;
}
CORVANE_STRING_WARNINGS_ON

// Every wrapped text of a shown window has the height its lines need at the width it got.
void expectTextsFit(QWidget &window) {
    // Lets the layout that a show or a new text has set off finish before heights are read.
    EventLoop::drain();
    for (const QLabel *label : window.findChildren<QLabel *>())
        if (label->isVisible() && label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << label->text().left(40).toStdString() << "… is cut";
        }
}

TEST(SheetFit, TheRemoveDialogShowsEveryLineOfItsMessageAtAnyLength) {
    for (const int count : {3, 60, 240}) {
        SCOPED_TRACE(count);
        RemoveMachineDialog dialog(
            MachineWording::RemovalDialog{"Remove \u201CLab\u201D?", words(count), "Remove"});
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        expectTextsFit(dialog);
    }
}

// A sheet of fixed width follows its text as it changes while shown, longer and shorter.
TEST(SheetFit, ASheetFollowsItsTextWhileShown) {
    QDialog sheet;
    sheet.setFixedWidth(380);
    auto *column = new QVBoxLayout(&sheet);
    auto *note = new QLabel(QString::fromStdString(words(4)), &sheet);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addWidget(new QLabel(QStringLiteral("Folder:"), &sheet));
    SheetFit::follow(sheet);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    expectTextsFit(sheet);
    const int shortHeight = sheet.height();
    note->setText(QString::fromStdString(words(120)));
    expectTextsFit(sheet);
    EXPECT_GT(sheet.height(), shortHeight);
    note->setText(QString::fromStdString(words(4)));
    EventLoop::drain();
    // Looks at the minimum and not the height itself: the sheet may stay tall, but the long text
    // must not keep its lower bound up.
    EXPECT_LE(sheet.minimumHeight(), shortHeight) << "a shorter text lets the sheet shrink again";
}

} // namespace
} // namespace corvane::ui
