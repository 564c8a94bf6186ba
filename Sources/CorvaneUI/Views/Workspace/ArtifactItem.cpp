/*
 * Shows the front session's published artifacts as a small tool button with a globe, the newest
 * title and a count of the others. render, bound through LiveUpdate, reads the list from
 * WindowArtifacts, treats its first entry as the newest, and rebuilds the texts and menus. A click
 * opens a lone artifact directly; with two or more it drops down a menu to choose from. The
 * context menu acts on the newest in either case.
 */
#include "CorvaneUI/Views/Workspace/ArtifactItem.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/WindowModel/WindowArtifacts.h"

#include "model/WallClock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

#include <chrono>

namespace corvane::ui {

namespace {

constexpr int widest = 220;

} // namespace

ArtifactItem::ArtifactItem(const WallClock &clock, WindowArtifacts &artifacts, QWidget *parent)
    : QToolButton(parent), clock_(clock), artifacts_(artifacts), globe_(new QLabel),
      title_(new QLabel), count_(new QLabel), newest_(new QMenu(this)) {
    setAutoRaise(true);
    setMaximumWidth(widest);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(4);
    globe_->setPixmap(Icons::named("globe").pixmap(11, 11));
    title_->setTextFormat(Qt::PlainText);
    // Ignored keeps a long title's size hint from widening the button; the stretch below gives it
    // the space left over.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    count_->setForegroundRole(QPalette::PlaceholderText);
    count_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(globe_);
    row->addWidget(title_, 1);
    row->addWidget(count_);
    // The labels cover the button, so they let mouse events through for it to receive the clicks.
    for (QLabel *label : {globe_, title_, count_})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { newest_->popup(mapToGlobal(at)); });
    connect(this, &QToolButton::clicked, this, [this] { openNewest(); });
    LiveUpdate::bind(this, [this] { render(); });
}

// A title without a publishing date stands alone, with no dash after it.
std::string ArtifactItem::menuTitle(const SessionArtifact &artifact, Date now) {
    if (!artifact.publishedAt)
        return artifact.title;
    return artifact.title + " \u2014 " + SessionDate::string(*artifact.publishedAt, now);
}

std::string ArtifactItem::help(const std::vector<SessionArtifact> &artifacts, Date now) {
    if (artifacts.size() != 1)
        return std::to_string(artifacts.size()) +
               " artifacts this session published. Click to choose one to open in your browser.";
    const SessionArtifact &only = artifacts.front();
    std::string text = only.title + "\n";
    if (only.publishedAt)
        text += "Published " + SessionDate::string(*only.publishedAt, now) + "\n";
    return text + only.url.absoluteString() + "\nClick to open it in your browser.";
}

std::string ArtifactItem::accessibleLabel(const std::vector<SessionArtifact> &artifacts) {
    if (artifacts.empty())
        return {};
    if (artifacts.size() == 1)
        return "Artifact " + artifacts.front().title;
    return std::to_string(artifacts.size()) + " artifacts, the newest " + artifacts.front().title;
}

Date ArtifactItem::now() const {
    return clock_.now();
}

void ArtifactItem::render() {
    const std::vector<SessionArtifact> &artifacts = artifacts_.frontArtifacts();
    // An empty list hides the item and stops here, because the code below and rebuildMenus take
    // the first entry unchecked.
    setVisible(!artifacts.empty());
    if (artifacts.empty())
        return;
    const SessionArtifact &newest = artifacts.front();
    // Three artifacts give 2 others and the text "+2"; a single one gives 0 and hides the count.
    const std::size_t others = artifacts.size() - 1;
    count_->setText(others > 0 ? QStringLiteral("+%1").arg(others) : QString());
    count_->setVisible(others > 0);
    // The count stays whole; the title gives way, cut at its end.
    const int room = widest - 30 - (others > 0 ? count_->sizeHint().width() : 0);
    // With one artifact the room is 220 - 30 - 0 = 190 pixels; a count 18 wide would leave 172.
    title_->setText(
        title_->fontMetrics().elidedText(toQString(newest.title), Qt::ElideRight, room));
    setToolTip(toQString(help(artifacts, now())));
    setAccessibleName(toQString(accessibleLabel(artifacts)));
    rebuildMenus(artifacts);
}

void ArtifactItem::rebuildMenus(const std::vector<SessionArtifact> &artifacts) {
    WindowArtifacts *pages = &artifacts_;
    newest_->clear();
    // Copied, as are the artifacts captured below, since a menu action may run after the model's
    // list has changed.
    const SessionArtifact newest = artifacts.front();
    newest_->addAction(QStringLiteral("Open in Browser"), this,
                       [pages, newest] { pages->openArtifact(newest); });
    newest_->addAction(QStringLiteral("Copy Link"), this,
                       [pages, newest] { pages->copyLink(newest); });
    if (pages_) {
        // The button lets go of the old menu before that menu is scheduled for deletion.
        setMenu(nullptr);
        pages_->deleteLater();
        pages_ = nullptr;
    }
    if (artifacts.size() < 2) {
        setPopupMode(QToolButton::DelayedPopup);
        return;
    }
    pages_ = new QMenu(this);
    // One reading of the clock serves all the titles, so their dates are worded against the same
    // moment.
    const Date at = now();
    for (const SessionArtifact &artifact : artifacts)
        pages_->addAction(toQString(menuTitle(artifact, at)), this,
                          [pages, artifact] { pages->openArtifact(artifact); });
    pages_->addSeparator();
    QMenu *copy = pages_->addMenu(QStringLiteral("Copy Link"));
    for (const SessionArtifact &artifact : artifacts)
        copy->addAction(toQString(artifact.title), this,
                        [pages, artifact] { pages->copyLink(artifact); });
    setMenu(pages_);
    // In this mode Qt opens the menu on press and does not trigger the button's own action.
    setPopupMode(QToolButton::InstantPopup);
}

void ArtifactItem::openNewest() {
    const std::vector<SessionArtifact> &artifacts = artifacts_.frontArtifacts();
    // With several artifacts the choice belongs to the menu, so only a list of exactly one is
    // opened here.
    if (artifacts.size() == 1)
        artifacts_.openArtifact(artifacts.front());
}

} // namespace corvane::ui
