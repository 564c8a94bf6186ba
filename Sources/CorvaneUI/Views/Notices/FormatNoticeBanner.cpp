/*
 * Composes the words of a format notice, draws them as an orange banner with a Dismiss button, and
 * keeps a column of such banners in step with the window's notices. FormatNoticeBanners::render
 * reads the notices from the flags, looks up the badge of each one's computer, has make compose
 * the texts and rebuilds the banners when something differs from the last pass. A click goes
 * through the callback render gave the banner to WindowFlags::dismiss; the banner does not remove
 * itself, but goes when a later render rebuilds the column.
 */
#include "CorvaneUI/Views/Notices/FormatNoticeBanner.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// The first character upper-cased, whatever script it is in; the rest as it was.
std::string capitalised(const std::string &text) {
    QString shown = toQString(text);
    if (shown.isEmpty())
        return text;
    // A character outside the basic plane takes two UTF-16 units, and cutting after one would
    // split the pair. Upper-casing may lengthen the text: "ß" becomes "SS".
    const int first = shown.at(0).isHighSurrogate() && shown.size() > 1 ? 2 : 1;
    return toStdString(shown.left(first).toUpper() + shown.mid(first));
}

} // namespace

FormatNoticeBannerPresentation
FormatNoticeBannerPresentation::make(const FormatNotice &notice,
                                     const std::optional<std::string> &machine) {
    // With the machine "studio", headline and tooltip both gain " on studio"; with none, no stray
    // space is left.
    const std::string on = machine ? " on " + *machine : "";
    FormatNoticeBannerPresentation shown;
    shown.headline = "Corvane can’t make sense of part of " + notice.cli() + on;
    shown.detail = capitalised(notice.problem) + ". " + std::string(notice.consequence());
    shown.dismissHelp =
        "Hide this until " + std::string(displayName(notice.provider)) + on + " is updated";
    return shown;
}

FormatNoticeBanner::FormatNoticeBanner(const FormatNoticeBannerPresentation &shown,
                                       std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent), headline_(new QLabel(toQString(shown.headline))),
      detail_(new QLabel(toQString(shown.detail))),
      dismiss_(new QPushButton(QStringLiteral("Dismiss"))) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    auto *mark = new QLabel;
    mark->setPixmap(Icons::named("exclamationmark.triangle.fill").pixmap(13, 13));
    mark->setAccessibleName(QString());
    row->addWidget(mark, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QFont caption = headline_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.9);
    caption.setWeight(QFont::Medium);
    headline_->setFont(caption);
    QFont small = detail_->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    detail_->setFont(small);
    detail_->setForegroundRole(QPalette::PlaceholderText);
    for (QLabel *label : {headline_, detail_}) {
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    row->addSpacing(8);
    dismiss_->setToolTip(toQString(shown.dismissHelp));
    QFont buttonFont = dismiss_->font();
    buttonFont.setPointSizeF(buttonFont.pointSizeF() * 0.85);
    dismiss_->setFont(buttonFont);
    connect(dismiss_, &QPushButton::clicked, this, [dismiss = std::move(dismiss)] {
        if (dismiss)
            dismiss();
    });
    row->addWidget(dismiss_, 0, Qt::AlignVCenter);
    setAccessibleName(toQString(shown.headline + ". " + shown.detail));
}

void FormatNoticeBanner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QColor ground = resolve(IndicatorColor::orange, palette());
    ground.setAlphaF(0.15);
    painter.fillRect(rect(), ground);
    // One pixel along the bottom parts this banner from the next, as the column has no spacing.
    painter.fillRect(QRect(0, height() - 1, width(), 1), palette().color(QPalette::Mid));
}

FormatNoticeBanners::FormatNoticeBanners(WindowFlags &flags, const WindowMachines &machines,
                                         QWidget *parent)
    : QWidget(parent), flags_(flags), machines_(machines), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    LiveUpdate::bind(this, [this] { render(); });
}

std::vector<FormatNoticeBanner *> FormatNoticeBanners::banners() const {
    const auto found = findChildren<FormatNoticeBanner *>(QString(), Qt::FindDirectChildrenOnly);
    return {found.begin(), found.end()};
}

void FormatNoticeBanners::render() {
    const std::vector<FormatNotice> notices = flags_.formatNotices();
    std::vector<FormatNoticeBannerPresentation> texts;
    for (const FormatNotice &notice : notices) {
        const auto badge = machines_.machineBadge(notice.machine);
        texts.push_back(FormatNoticeBannerPresentation::make(
            notice, badge ? std::optional(badge->name) : std::nullopt));
    }
    // This comes before the early return because a first pass without notices matches the empty
    // shown_ and would leave the empty column unhidden.
    setVisible(!notices.empty());
    // The texts are compared too, since a new badge name alters them while the notice stays equal.
    if (notices == shown_ && texts == shownTexts_)
        return;
    shown_ = notices;
    shownTexts_ = texts;
    // Deleting a banner also takes it out of the layout, so the new ones fill the column in the
    // notices' order.
    for (FormatNoticeBanner *banner : banners())
        delete banner;
    for (std::size_t i = 0; i < notices.size(); ++i) {
        // The callback outlives this call's list, so it holds its own copy of the notice, and a
        // pointer that turns null if the flags are destroyed first.
        QPointer<WindowFlags> flags(&flags_);
        const FormatNotice notice = notices[i];
        column_->addWidget(new FormatNoticeBanner(
            texts[i],
            [flags, notice] {
                if (flags)
                    flags->dismiss(notice);
            },
            this));
    }
}

} // namespace corvane::ui
