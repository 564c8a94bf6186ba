#pragma once

#include "CorvaneUI/Views/Common/RemoteFolderSheetPresentation.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::ui {

class BusySpinner;
class RemoteFolderModel;

// The sheet in which the user types the path of a folder on another computer while the model
// checks it there. It shows the model's state and forwards the user's actions; it never closes
// itself: `onChoose` and `onCancel` belong to the presenter, which closes it.
class RemoteFolderSheet : public QDialog {
    Q_OBJECT
public:
    RemoteFolderSheet(std::shared_ptr<RemoteFolderModel> model, std::string confirm,
                      std::optional<std::string> prompt, QWidget *parent = nullptr);
    ~RemoteFolderSheet() override;

    // Called with the folder's path as the computer reported it.
    std::function<void(const std::string &path)> onChoose;
    std::function<void()> onCancel;

    const RemoteFolderSheetPresentation &presented() const { return presented_; }
    QLineEdit *pathField() const { return path_; }
    QLabel *markLabel() const { return mark_; }
    QLabel *messageLabel() const { return message_; }
    QPushButton *makeFolderButton() const { return make_; }
    QPushButton *cancelButton() const { return cancel_; }
    QPushButton *confirmButton() const { return confirm_; }

    // Escape and the window's close button cancel through the presenter.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void render(const RemoteFolderSheetPresentation &shown);
    void renderMark(const RemoteFolderSheetPresentation &shown);
    void choose();

    std::shared_ptr<RemoteFolderModel> model_;
    std::string confirmText_;
    std::optional<std::string> prompt_;
    RemoteFolderSheetPresentation presented_;
    QLabel *title_ = nullptr;
    QLabel *promptLabel_ = nullptr;
    QLineEdit *path_ = nullptr;
    QLabel *mark_ = nullptr;
    BusySpinner *spinner_ = nullptr;
    QLabel *messageIcon_ = nullptr;
    QLabel *message_ = nullptr;
    QPushButton *make_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *confirm_ = nullptr;
};

} // namespace corvane::ui
