#include "CorvaneUI/Views/Settings/SettingsWindow.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Settings/SettingsPresentation.h"
#include "CorvaneUI/Terminal/ThemeModel.h"
#include "CorvaneUI/Views/Settings/AgentSettingsView.h"
#include "CorvaneUI/Views/Settings/GeneralSettingsView.h"
#include "CorvaneUI/Views/Settings/MachinesSettingsView.h"
#include "CorvaneUI/Views/Settings/PhoneSettingsView.h"
#include "CorvaneUI/Views/Settings/ThemeSettingsView.h"
#include "CorvaneUI/Windows/WindowFrameText.h"

#include "CorvaneCore/System/SystemWallClock.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

namespace {

// The Themes tab until start-up has made the theme model.
QWidget *themesPlaceholder(QWidget *parent) {
    auto *frame = new QWidget(parent);
    frame->setFixedSize(760, 560);
    auto *column = new QVBoxLayout(frame);
    column->addStretch();
    auto *busy = new QProgressBar(frame);
    busy->setRange(0, 0);
    busy->setMaximumWidth(240);
    column->addWidget(busy, 0, Qt::AlignHCenter);
    auto *title = new QLabel(toQString(SettingsPresentation::themesPlaceholder), frame);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addStretch();
    return frame;
}

} // namespace

SettingsWindow::SettingsWindow(Models models, QWidget *parent)
    : QWidget(parent, Qt::Window), models_(std::move(models)), bar_(new QTabBar(this)),
      holder_(new QVBoxLayout) {
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Settings"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // At least the size of the shown tab, and larger when the person makes it so.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    bar_->setDrawBase(true);
    bar_->setExpanding(false);
    bar_->setUsesScrollButtons(false);
    column->addWidget(bar_, 0, Qt::AlignHCenter);
    holder_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(holder_, 1);
    connect(bar_, &QTabBar::currentChanged, this, [this] { fitToTab(); });
    themes_ = currentThemes();
    rebuild();
    // The theme model comes with the runs' views, after them: the Themes tab follows.
    LiveUpdate::bind(this, [this] {
        ThemeModel *themes = currentThemes();
        if (themes != themes_.data()) {
            themes_ = themes;
            rebuild();
        }
    });
}

void SettingsWindow::setModels(Models models) {
    models_ = std::move(models);
    themes_ = currentThemes();
    rebuild();
}

const WallClock &SettingsWindow::clock() const {
    static const core::SystemWallClock thisComputers;
    return models_.clock ? *models_.clock : thisComputers;
}

ThemeModel *SettingsWindow::currentThemes() const {
    if (models_.themes)
        return models_.themes;
    return models_.runViews ? models_.runViews->themes() : nullptr;
}

void SettingsWindow::rebuild() {
    const int current = bar_->currentIndex();
    const std::string shown =
        current >= 0 && current < int(ids_.size()) ? ids_[current] : std::string();
    const QSignalBlocker blocker(bar_);
    while (bar_->count() > 0)
        bar_->removeTab(0);
    if (shown_)
        holder_->removeWidget(shown_);
    shown_ = nullptr;
    for (QWidget *page : pages_)
        delete page;
    pages_.clear();
    ids_.clear();
    for (const auto &tab : SettingsPresentation::tabs(models_.machines != nullptr)) {
        bar_->addTab(Icons::named(tab.symbol), toQString(tab.label));
        QWidget *page = makeTab(tab.id);
        // Named after its tab, whichever view stands there.
        page->setObjectName(toQString(tab.id + "Settings"));
        page->hide();
        pages_.push_back(page);
        ids_.push_back(tab.id);
    }
    const auto again = std::find(ids_.begin(), ids_.end(), shown);
    bar_->setCurrentIndex(again == ids_.end() ? 0 : int(again - ids_.begin()));
    fitToTab();
}

QWidget *SettingsWindow::makeTab(const std::string &id) {
    if (id == "general")
        return new GeneralSettingsView(*models_.settings, models_.planUsage, models_.appUpdates,
                                       models_.usage, clock(), this);
    if (id == "agents" && models_.background)
        return new AgentSettingsView(*models_.settings, models_.installations, models_.updates,
                                     *models_.background, models_.home, this);
    if (id == "machines" && models_.machines)
        return new MachinesSettingsView(
            *models_.machines, MachinesSettingsView::Runs{models_.lookup, models_.runViews},
            {models_.background, models_.sleeper, models_.terminals, models_.home}, this);
    if (id == "phone")
        return PhoneSettingsView::make(*models_.settings, models_.phone, this);
    if (id == "themes")
        return themes_ ? static_cast<QWidget *>(new ThemeSettingsView(*themes_, this))
                       : themesPlaceholder(this);
    return new QWidget(this);
}

void SettingsWindow::showTab(const std::string &id) {
    const auto found = std::find(ids_.begin(), ids_.end(), id);
    if (found != ids_.end())
        bar_->setCurrentIndex(int(found - ids_.begin()));
}

std::vector<std::string> SettingsWindow::tabIds() const {
    return ids_;
}

void SettingsWindow::showOver(const QWidget *from) {
    const bool placing = !isVisible() && from;
    auto place = [this, from] {
        const QRect over = from->frameGeometry();
        const QScreen *screen = from->screen();
        const QRect room = screen ? screen->availableGeometry() : over;
        // The frame with its decorations is what must lie on the screen; moving a window moves
        // its frame.
        const QSize size = frameGeometry().size();
        const auto placed = WindowFrameText::centredOver(
            size.width(), size.height(), {over.x(), over.y(), over.width(), over.height()},
            {room.x(), room.y(), room.width(), room.height()});
        move(placed.x, placed.y);
    };
    if (placing) {
        fitToContent();
        place();
    }
    show();
    // Shown, the window has the full size of its page, which the estimate may have missed.
    if (placing)
        place();
    raise();
    activateWindow();
}

void SettingsWindow::keyPressEvent(QKeyEvent *event) {
    // Escape closes the window as its close button does, unless the control with the keyboard
    // took the key (an open list, a field that clears).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsWindow::fitToTab() {
    const int index = bar_->currentIndex();
    QWidget *page = index >= 0 && index < int(pages_.size()) ? pages_[index] : nullptr;
    if (page == shown_)
        return;
    if (shown_) {
        shown_->removeEventFilter(this);
        holder_->removeWidget(shown_);
        shown_->hide();
    }
    shown_ = page;
    if (page) {
        // A form of fixed width stays at the top, centred, in a window the person made larger;
        // a list with its details takes the room the window gives.
        const bool grows = page->maximumWidth() > page->minimumWidth();
        holder_->addWidget(page, 0, grows ? Qt::Alignment() : Qt::AlignTop | Qt::AlignHCenter);
        page->show();
        page->installEventFilter(this);
    }
    fitToContent();
}

QSize SettingsWindow::contentSize() const {
    if (!shown_)
        return {};
    // A page not laid out yet is measured as it will be once shown.
    shown_->ensurePolished();
    if (QLayout *layout = shown_->layout())
        layout->activate();
    QSize page = shown_->sizeHint().expandedTo(shown_->minimumSize());
    // Wrapped texts take the height they need at the width the page gets.
    if (shown_->hasHeightForWidth())
        page.setHeight(std::max(shown_->heightForWidth(page.width()), shown_->minimumHeight()));
    const QSize bar = bar_->sizeHint();
    return {std::max(page.width(), bar.width()), bar.height() + page.height()};
}

void SettingsWindow::fitToContent() {
    if (QLayout *column = layout())
        column->activate();
    // Resized from its top left corner: the window's top edge stays where it was.
    resize(contentSize());
    fitted_ = size();
}

bool SettingsWindow::eventFilter(QObject *watched, QEvent *event) {
    // The shown tab's content changed its size (a note came or went): the window follows it,
    // unless the person made the window larger than its content.
    if (watched == shown_ && event->type() == QEvent::LayoutRequest && size() == fitted_)
        QMetaObject::invokeMethod(
            this,
            [self = QPointer<SettingsWindow>(this), fitted = fitted_] {
                if (self && self->size() == fitted && self->contentSize() != fitted)
                    self->fitToContent();
            },
            Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

} // namespace corvane::ui
