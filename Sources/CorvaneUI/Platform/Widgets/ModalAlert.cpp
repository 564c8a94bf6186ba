#include "CorvaneUI/Platform/Widgets/ModalAlert.h"

#include "CorvaneUI/Kit/Park.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Platform/Widgets/AlertTextWidth.h"

#include <QAction>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <vector>

namespace corvane::ui {

namespace {

struct Alert {
    QPointer<QMessageBox> box;
    std::vector<QAbstractButton *> buttons;
};

Alert made(const AlertSpec &spec, QWidget *parent, QObject *closesWith) {
    Alert alert{new QMessageBox(parent), {}};
    QMessageBox *box = alert.box;
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setIcon(QMessageBox::Warning);
    box->setText(toQString(spec.title));
    box->setInformativeText(toQString(spec.body));
    for (const std::string &title : spec.buttons) {
        alert.buttons.push_back(box->addButton(toQString(title), QMessageBox::ActionRole));
        // Escape presses the button that cancels; buttons of one role give it none by themselves.
        if (title == "Cancel")
            box->setEscapeButton(alert.buttons.back());
    }
    if (!alert.buttons.empty())
        box->setDefaultButton(static_cast<QPushButton *>(alert.buttons[spec.defaultButton()]));
    AlertTextWidth::fit(*box);
    if (closesWith)
        QObject::connect(closesWith, &QObject::destroyed, box, &QDialog::reject);
    return alert;
}

// Asked while no window of ours is active (a quit on a signal, a question from a task), the
// window manager may leave the alert behind the windows, where the program only seems not to
// answer.
void bringForward(QMessageBox &box) {
    box.raise();
    box.activateWindow();
}

// The button pressed, once the alert has closed; nothing when it closed without one or went with
// its window, whose end would otherwise leave the wait for its close without end.
QCoro::Task<std::optional<int>> answerOf(Alert alert) {
    Park closed;
    QObject::connect(alert.box.data(), &QDialog::finished, [closed] { closed.wake(); });
    QObject::connect(alert.box.data(), &QObject::destroyed, [closed] { closed.wake(); });
    co_await closed;
    if (!alert.box)
        co_return std::nullopt;
    std::optional<int> answer;
    QAbstractButton *clicked = alert.box->clickedButton();
    for (std::size_t i = 0; i < alert.buttons.size(); ++i)
        if (alert.buttons[i] == clicked)
            answer = static_cast<int>(i);
    alert.box->deleteLater();
    co_return answer;
}

} // namespace

QCoro::Task<std::optional<int>> ModalAlert::ask(AlertSpec spec, QWidget *parent,
                                                QObject *closesWith) {
    Alert alert = made(spec, parent, closesWith);
    if (parent) {
        alert.box->open();
    } else {
        // open() makes a dialog modal to its parent's windows, which without a parent are none:
        // every window would go on taking input beside the question.
        alert.box->setWindowModality(Qt::ApplicationModal);
        alert.box->show();
    }
    bringForward(*alert.box);
    co_return co_await answerOf(std::move(alert));
}

QCoro::Task<std::optional<int>> ModalAlert::tell(AlertSpec spec, QWidget *parent,
                                                 QObject *closesWith, QList<QAction *> keys) {
    Alert alert = made(spec, parent, closesWith);
    alert.box->setWindowModality(Qt::NonModal);
    alert.box->addActions(keys);
    alert.box->show();
    bringForward(*alert.box);
    co_return co_await answerOf(std::move(alert));
}

} // namespace corvane::ui
