#pragma once

#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace corvane::ui {

class WindowQuestions;

// Keeps one sheet on the window for the session one of the window's questions is about: it
// opens a sheet when the question is asked, and closes it when the question goes or turns to
// another session. It lives as long as the window; the sheet is the window's child. Once the
// window's questions are gone it opens nothing more.
class SessionSheetPresenter : public QObject {
public:
    // The session the question is about, while it is asked.
    using Asked = std::function<const std::optional<SessionSummary> &(const WindowQuestions &)>;
    // Makes the sheet for the session, not yet open; none when no sheet is to be shown, the
    // maker having settled the question itself. Called only while the questions live.
    using Make = std::function<QDialog *(const SessionSummary &, SessionSheetPresenter &)>;

    SessionSheetPresenter(WindowQuestions &questions, QWidget &window, Asked asked, Make make);

    QWidget &window() const { return window_; }
    // Hides the sheet shown and lets it go.
    void close();

private:
    void follow();

    QPointer<WindowQuestions> questions_;
    QWidget &window_;
    Asked asked_;
    Make make_;
    std::optional<SessionKey> shownFor_;
    QPointer<QDialog> sheet_;
};

} // namespace corvane::ui
