#include "CorvaneUI/Platform/Widgets/ModalAlert.h"

#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Platform/Widgets/AlertTextWidth.h"

#include <QCoro/QCoroSignal>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <vector>

namespace corvane::ui {

QCoro::Task<std::optional<int>> ModalAlert::ask(AlertSpec spec, QWidget *parent,
                                                QObject *closesWith) {
    QPointer<QMessageBox> box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setIcon(QMessageBox::Warning);
    box->setText(toQString(spec.title));
    box->setInformativeText(toQString(spec.body));
    std::vector<QAbstractButton *> buttons;
    for (const std::string &title : spec.buttons) {
        buttons.push_back(box->addButton(toQString(title), QMessageBox::ActionRole));
        // Escape presses the button that cancels; buttons of one role give it none by themselves.
        if (title == "Cancel")
            box->setEscapeButton(buttons.back());
    }
    if (!buttons.empty())
        box->setDefaultButton(static_cast<QPushButton *>(buttons.front()));
    AlertTextWidth::fit(*box);
    if (closesWith)
        QObject::connect(closesWith, &QObject::destroyed, box.data(), &QDialog::reject);
    if (parent) {
        box->open();
    } else {
        // open() makes a dialog modal to its parent's windows, which without a parent are none:
        // every window would go on taking input beside the question.
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
    }
    // Asked while no window of ours is active (a quit on a signal, a question from a task), the
    // window manager may leave the question behind the windows, where the program only seems
    // not to answer.
    box->raise();
    box->activateWindow();
    co_await qCoro(box.data(), &QDialog::finished);
    if (!box)
        co_return std::nullopt;
    std::optional<int> answer;
    QAbstractButton *clicked = box->clickedButton();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == clicked)
            answer = static_cast<int>(i);
    box->deleteLater();
    co_return answer;
}

} // namespace corvane::ui
