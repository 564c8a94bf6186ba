#include "CorvaneUI/Views/Common/FolderChooser.h"

#include "CorvaneUI/Kit/QtText.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QPointer>

#include <memory>

namespace corvane::ui {

namespace {

// Runs the dialog window-modally and answers its one chosen path; none when cancelled.
QCoro::Task<std::optional<std::filesystem::path>> chosenPath(QPointer<QFileDialog> dialog) {
    dialog->setWindowModality(Qt::ApplicationModal);
    // Read as the answer is given: the awaiting task resumes only after a round of the event
    // loop, in which the dialog's folder model may finish loading and change what it reports
    // as selected.
    auto chosen = std::make_shared<QStringList>();
    QObject::connect(dialog.data(), &QDialog::finished, dialog.data(),
                     [answered = dialog.data(), chosen](int result) {
                         if (result == QDialog::Accepted)
                             *chosen = answered->selectedFiles();
                     });
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    if (chosen->isEmpty() || chosen->front().isEmpty())
        co_return std::nullopt;
    co_return std::filesystem::path(chosen->front().toStdString());
}

} // namespace

std::filesystem::path FolderChooser::startingFolder(const std::optional<std::filesystem::path> &folder,
                                                   const std::filesystem::path &home) {
    if (!folder || !folder->is_absolute())
        return home;
    for (std::filesystem::path place = folder->lexically_normal();;
         place = place.parent_path()) {
        std::error_code error;
        if (std::filesystem::is_directory(place, error))
            return place;
        if (place == place.parent_path())
            return home;
    }
}

QCoro::Task<std::optional<std::filesystem::path>>
FolderChooser::choose(QWidget *parent, std::string title, std::string prompt, bool makesFolders,
                      std::optional<std::filesystem::path> near) {
    QPointer<QFileDialog> dialog = new QFileDialog(parent, toQString(title));
    dialog->setDirectory(toQString(
        startingFolder(near, std::filesystem::path(QDir::homePath().toStdString())).string()));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::ReadOnly, !makesFolders);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, toQString(prompt));
    co_return co_await chosenPath(dialog);
}

QCoro::Task<std::optional<std::filesystem::path>>
FolderChooser::chooseFile(QWidget *parent, std::string prompt, std::string message,
                          std::optional<std::filesystem::path> startIn) {
    QPointer<QFileDialog> dialog = new QFileDialog(parent, toQString(message));
    // Qt's own dialog: the desktop's may hide dot files and cannot be told otherwise.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setFilter(dialog->filter() | QDir::Hidden);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, toQString(prompt));
    if (startIn)
        dialog->setDirectory(toQString(startIn->string()));
    co_return co_await chosenPath(dialog);
}

} // namespace corvane::ui
