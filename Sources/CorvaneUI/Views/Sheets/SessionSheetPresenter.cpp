/*
 * Brings the window's sheet in line with its question: follow first closes a sheet whose key no
 * longer matches, then makes one if none is up.
 */
#include "CorvaneUI/Views/Sheets/SessionSheetPresenter.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"

#include <QDialog>
#include <QWidget>

namespace corvane::ui {

SessionSheetPresenter::SessionSheetPresenter(WindowQuestions &questions, QWidget &window,
                                             Asked asked, Make make)
    : QObject(&window), questions_(&questions), window_(window), asked_(std::move(asked)),
      make_(std::move(make)) {
    LiveUpdate::bind(this, [this] { follow(); });
}

void SessionSheetPresenter::follow() {
    if (!questions_)
        return;
    const std::optional<SessionSummary> &asked = asked_(*questions_);
    if (sheet_ && (!asked || asked->key() != *shownFor_))
        close();
    if (!asked || sheet_)
        return;
    // Copied before the maker runs, since it may settle the question and so change what asked
    // refers to.
    const SessionKey key = asked->key();
    QDialog *sheet = make_(*asked, *this);
    if (!sheet)
        return;
    shownFor_ = key;
    sheet_ = sheet;
    sheet->open();
}

void SessionSheetPresenter::close() {
    if (!sheet_)
        return;
    sheet_->hide();
    sheet_->deleteLater();
    // deleteLater leaves the dialog alive for now, so the pointer is cleared by hand to let follow
    // open the next.
    sheet_ = nullptr;
}

} // namespace corvane::ui
