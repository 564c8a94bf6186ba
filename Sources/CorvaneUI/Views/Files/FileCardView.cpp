/*
 * Shows a file's icon, name, summary and action buttons in a centred column. The constructor
 * builds the lasting widgets once; show stores the card, refreshes the labels and rebuilds the
 * button row, and a click acts through WorkspaceFiles on the card stored at that moment.
 */
#include "CorvaneUI/Views/Files/FileCardView.h"
#include "CorvaneUI/Views/Common/TextStyle.h"
#include "CorvaneUI/Views/Files/FileIcons.h"

#include "CorvaneUI/Files/Editor/FileCardPresentation.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::ui {

FileCardView::FileCardView(WorkspaceFiles &files, QWidget *parent)
    : QWidget(parent), files_(files), icon_(new QLabel), name_(new QLabel), summary_(new QLabel),
      buttons_(new QWidget) {
    auto *column = new QVBoxLayout(this);
    column->setSpacing(10);
    // This stretch and the equal one at the end keep the content in the vertical middle.
    column->addStretch(1);
    icon_->setAlignment(Qt::AlignCenter);
    column->addWidget(icon_);
    QFont headline = name_->font();
    headline.setBold(true);
    name_->setFont(headline);
    name_->setAlignment(Qt::AlignCenter);
    column->addWidget(name_);
    summary_->setAlignment(Qt::AlignCenter);
    summary_->setFont(TextStyle::callout(font()));
    // A palette role instead of a fixed colour lets the summary follow a change of theme.
    summary_->setForegroundRole(QPalette::PlaceholderText);
    summary_->setWordWrap(true);
    column->addWidget(summary_);
    auto *row = new QHBoxLayout(buttons_);
    row->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buttons_, 0, Qt::AlignCenter);
    column->addStretch(1);
}

void FileCardView::show(const FileCard &card) {
    // An empty card_ equals no card, so the first call always goes on; a repeated card keeps its
    // buttons.
    if (card_ == card)
        return;
    card_ = card;
    const QString name = QString::fromStdString(card.url.filename().string());
    // By the name alone: looking at the file could hang on a mount.
    icon_->setPixmap(FileIcons::forFile(card.url.filename().string()).pixmap(48, 48));
    name_->setText(name);
    summary_->setText(QString::fromStdString(FileCardPresentation::summary(card)));
    QLayout *row = buttons_->layout();
    // Deleting a layout item leaves its widget alive, so the button is deleted first, while the
    // item still points to it. takeAt returns null once the row is empty.
    while (QLayoutItem *item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto &button : FileCardPresentation::buttons(card)) {
        auto *push = new QPushButton(QString::fromStdString(button.title));
        const auto action = button.action;
        connect(push, &QPushButton::clicked, this, [this, action] {
            if (!card_)
                return;
            // The actions get the machine and the full path, though the label shows the file name
            // alone.
            const FileLocation shown{card_->machine, card_->url.string()};
            switch (action) {
            case FileCardPresentation::Action::copyPath:
                files_.copyPathOf(shown);
                break;
            case FileCardPresentation::Action::openWithDefaultApp:
                files_.openWithDefaultApp(shown);
                break;
            case FileCardPresentation::Action::reveal:
                files_.revealInFileManager(shown);
                break;
            }
        });
        row->addWidget(push);
    }
}

} // namespace corvane::ui
