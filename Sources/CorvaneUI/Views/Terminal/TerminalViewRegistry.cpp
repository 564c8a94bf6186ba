/*
 * Makes terminal views, ties each to its execution and keeps them until they are discarded. view()
 * builds the widget, joins it to a TerminalConnection by callbacks in both directions, stores the
 * two, settles the size and starts the output last. Callbacks that point back to a view, a
 * connection or the registry hold it weakly, so a late call finds nothing and returns. Font size,
 * key and theme settings are kept here for views made later, and some are also passed on to live
 * ones. An adapter at the end offers the same registry to the session shells.
 */
#include "CorvaneUI/Views/Terminal/TerminalViewRegistry.h"

#include "CorvaneCore/System/ExecutionIO.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Terminal/ExecutionIOBridge.h"
#include "CorvaneUI/Terminal/TerminalPalette.h"
#include "model/Log.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include <cmath>

namespace corvane::ui {

TerminalEndpoints TerminalEndpoints::of(std::shared_ptr<core::ExecutionIO> io,
                                        const ExecutionID &id) {
    auto bridge = std::make_shared<ExecutionIOBridge>(io);
    TerminalEndpoints endpoints;
    endpoints.execution = bridge;
    // A history left null is what view() later reads as an execution that is not hosted.
    if (io->historyIsHosted())
        endpoints.history = bridge;
    endpoints.keepAlive = bridge;
    endpoints.programSize = [io] { return io->size(); };
    // A strong pointer here would let the callback prolong the bridge's life. The endpoints hold
    // the bridge themselves, and once it is gone starting the output does nothing.
    std::weak_ptr<ExecutionIOBridge> weak = bridge;
    endpoints.startOutput = [weak, id](CorvaneTerminalView &view) {
        auto bridge = weak.lock();
        if (!bridge)
            return;
        // Called only while the view lives.
        bridge->startOutput(&view, view.emulation(), [id, shown = &view] {
            Log::ui().debug("terminal output ended for {}", Log::pub(id.description()));
            shown->endOutput();
        });
    };
    return endpoints;
}

double TerminalViewRegistry::defaultFontSize() {
    // Read once, on the first call, so a later change of the application font does not move the
    // default. A font sized in pixels reports -1 points, and then 11 is used.
    static const double size = [] {
        const double system = QApplication::font().pointSizeF();
        return system > 0 ? system : 11.0;
    }();
    return size;
}

QFont TerminalViewRegistry::monospaceFont(double size) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    // If the named family is not installed, the hint and the fixed pitch steer Qt towards another
    // monospace font.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSizeF(size);
    font.setWeight(QFont::Normal);
    return font;
}

TerminalViewRegistry::TerminalViewRegistry(std::shared_ptr<TerminalTimers> timers,
                                           std::function<void(const std::string &)> writeClipboard,
                                           QObject *parent)
    : QObject(parent), timers_(std::move(timers)), writeClipboard_(std::move(writeClipboard)),
      fontSize_(defaultFontSize()), programCopies_(std::make_unique<ProgramCopies>(timers_)) {
    openLinkByDefault = [](const std::string &link) {
        // The parsed scheme is compared, which QUrl puts in lower case, so HTTPS in capitals
        // passes too. Links with any other scheme are dropped silently.
        const QUrl url(toQString(link));
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            QDesktopServices::openUrl(url);
    };
}

TerminalViewRegistry::~TerminalViewRegistry() {
    for (auto &[id, entry] : views_) {
        // The connection is finished while its view still exists. The pointer is null if the view
        // was destroyed elsewhere, and deleting null does nothing.
        entry.connection->finish();
        delete entry.view.data();
    }
}

CorvaneTerminalView *TerminalViewRegistry::view(const ExecutionID &execution,
                                                std::shared_ptr<core::ExecutionIO> io,
                                                std::optional<TerminalTheme> theme, bool shell) {
    // Looking here first avoids building a bridge for an execution that already has its view. The
    // theme and the shell flag have no effect in that case.
    if (CorvaneTerminalView *existing = existingView(execution))
        return existing;
    return view(execution, TerminalEndpoints::of(std::move(io), execution), std::move(theme),
                shell);
}

CorvaneTerminalView *TerminalViewRegistry::view(const ExecutionID &execution,
                                                TerminalEndpoints endpoints,
                                                std::optional<TerminalTheme> theme, bool shell) {
    if (CorvaneTerminalView *existing = existingView(execution))
        return existing;
    auto *view = new CorvaneTerminalView();
    view->resize(800, 480);
    view->encodesModifiedReturn = !shell;
    view->setTerminalFont(monospaceFont(fontSize_));
    view->optionAsMeta = optionAsMeta_;
    const TerminalTheme chosen = theme.value_or(defaultTheme_);
    // Recorded along with the view, so that apply() can tell later whether another theme would
    // paint differently.
    themes_.insert_or_assign(execution, chosen);
    install(chosen, *view);

    view->isHosted = endpoints.history != nullptr;
    if (view->isHosted) {
        // The view owns hostedScroll, whose callbacks lead back to the view. A QPointer does not
        // own the view and turns null when it is destroyed, so each callback checks it first.
        QPointer<CorvaneTerminalView> guarded(view);
        view->hostedScroll = std::make_shared<HostedScroll>(
            endpoints.history, timers_,
            [guarded]() -> std::optional<double> {
                if (!guarded)
                    return std::nullopt;
                return guarded->cellSize().height();
            },
            [guarded](const WheelEvent &event) {
                if (guarded)
                    guarded->scrollWheel(event);
            });
        // tmux redraws its history under the view: the selection moves with the text.
        view->hostedScroll->onScrolled = [guarded](int lines) {
            if (!guarded)
                return;
            guarded->moveSelectionWithText(lines);
            // The cursor shows only over the live screen.
            guarded->viewport()->update();
        };
    }

    // The connection is shared and its callbacks may run after the registry is gone. Copying is
    // then refused, and links and copy notes are ignored.
    QPointer<TerminalViewRegistry> registry(this);
    TerminalConnection::Settings settings;
    settings.writeClipboard = writeClipboard_;
    // The flag is read at each request, so setProgramsMayCopy also reaches views that are already
    // open without going through them.
    settings.mayCopy = [registry] { return registry && registry->programsMayCopy_; };
    settings.onCopy = [registry, execution](std::size_t characters) {
        if (registry)
            registry->programCopies_->note(execution, characters);
    };
    settings.openLinkByDefault = [registry](const std::string &link) {
        if (registry && registry->openLinkByDefault)
            registry->openLinkByDefault(link);
    };
    settings.beep = [] { QApplication::beep(); };
    auto connection = std::make_shared<TerminalConnection>(endpoints.execution, view->hostedScroll,
                                                           timers_, std::move(settings));

    // The view holds the connection weakly through these callbacks.
    std::weak_ptr<TerminalConnection> weak = connection;
    QPointer<CorvaneTerminalView> guarded(view);
    // The hooks are matched by position, so their order must follow the fields of ViewHooks. The
    // third one answers false if the view is gone or has no openLink set.
    connection->attach(TerminalConnection::ViewHooks{
        [guarded] { return guarded && guarded->refusesInput(); },
        [guarded] {
            if (guarded)
                guarded->linkWasRequested = true;
        },
        [guarded](const std::string &link) {
            return guarded && guarded->openLink && guarded->openLink(link);
        },
        [guarded](int columns, int rows) {
            if (guarded)
                guarded->applyGrid(columns, rows);
        }});
    // After discard() the view lives on until the event loop deletes it, so these callbacks must
    // cope with a connection that has already gone.
    view->onTyped = [weak](std::string bytes) {
        if (auto connection = weak.lock())
            connection->typed(std::move(bytes));
    };
    view->onSizeChanged = [weak](int columns, int rows) {
        if (auto connection = weak.lock())
            connection->sizeChanged(columns, rows);
    };
    view->onOpenLink = [weak](const std::string &link) {
        if (auto connection = weak.lock())
            connection->openLink(link);
    };
    view->onBell = [weak] {
        if (auto connection = weak.lock())
            connection->bell();
    };
    view->onOsc = [weak](int code, const std::string &payload) {
        if (auto connection = weak.lock())
            connection->osc(code, payload);
    };

    // An entry can remain whose view was destroyed elsewhere. existingView() gives null for it, a
    // new view is made, and the old entry is replaced here.
    views_.insert_or_assign(execution, Entry{view, connection, endpoints.keepAlive});
    // The screen starts at the size the program draws for: a held session's viewer redraws the
    // session at its window's size as the view first reads it, which a screen of the view's
    // first guess would show cut and wrapped, and telling the program that guess would have it
    // draw for a size the window never shows. The view's own size is told once it is laid out.
    if (endpoints.programSize)
        if (const auto size = endpoints.programSize())
            view->startAt(size->first, size->second);
    // The program learns the view's size once the connection listens.
    connection->sizeChanged(view->columns(), view->rows());
    // Output comes last, so that the first bytes find the callbacks in place and the screen at its
    // starting size.
    if (endpoints.startOutput)
        endpoints.startOutput(*view);
    return view;
}

CorvaneTerminalView *TerminalViewRegistry::existingView(const ExecutionID &execution) const {
    const auto found = views_.find(execution);
    // Null stands both for an unknown execution and for an entry whose view has been destroyed, so
    // callers need a single check.
    return found == views_.end() ? nullptr : found->second.view.data();
}

void TerminalViewRegistry::discard(const ExecutionID &execution) {
    const auto found = views_.find(execution);
    if (found != views_.end()) {
        // The connection ends first. The view is only deleted once control is back in the event
        // loop, and clearing onTyped means that keys arriving before then go nowhere.
        found->second.connection->finish();
        if (found->second.view) {
            found->second.view->onTyped = nullptr;
            found->second.view->deleteLater();
        }
        views_.erase(found);
    }
    // A view made later for the same execution starts from the theme it is given or the default,
    // not from this one.
    themes_.erase(execution);
}

bool TerminalViewRegistry::paste(const std::string &text, const ExecutionID &execution) {
    CorvaneTerminalView *view = existingView(execution);
    if (!view)
        return false;
    view->paste(text);
    return true;
}

void TerminalViewRegistry::clearScrollback(const ExecutionID &execution) {
    if (CorvaneTerminalView *view = existingView(execution))
        view->clearScrollback();
}

void TerminalViewRegistry::setFontSize(double size) {
    // Rounding comes before the limits: 12.4 becomes 12, 7.2 becomes 7 and then 8, and 40 becomes
    // 32. A default size with a fraction, such as 10.5, stays in use until it is changed here.
    const double rounded = std::clamp(std::round(size), minimumFontSize, maximumFontSize);
    if (rounded == fontSize_)
        return;
    fontSize_ = rounded;
    for (auto &[id, entry] : views_)
        if (entry.view)
            entry.view->setTerminalFont(monospaceFont(fontSize_));
}

void TerminalViewRegistry::setOptionAsMeta(OptionAsMeta value) {
    if (value == optionAsMeta_)
        return;
    optionAsMeta_ = value;
    for (auto &[id, entry] : views_)
        if (entry.view)
            entry.view->optionAsMeta = value;
}

std::optional<TerminalTheme>
TerminalViewRegistry::theme(const std::optional<ExecutionID> &execution) const {
    if (!execution)
        return std::nullopt;
    const auto found = themes_.find(*execution);
    if (found == themes_.end())
        return std::nullopt;
    return found->second;
}

void TerminalViewRegistry::apply(const TerminalTheme &theme, const ExecutionID &execution) {
    CorvaneTerminalView *view = existingView(execution);
    if (!view)
        return;
    const auto previous = themes_.find(execution);
    // The comparison must come before the new theme is stored, which overwrites the previous one.
    // The theme is stored even when it paints the same, so theme() gives the latest, and only the
    // new palette is spared.
    const bool same = previous != themes_.end() && previous->second.paintsTheSameAs(theme);
    themes_.insert_or_assign(execution, theme);
    if (!same)
        install(theme, *view);
}

void TerminalViewRegistry::install(const TerminalTheme &theme, TerminalWidget &view) {
    view.setPalette(TerminalPalette::fromTheme(theme));
}

TerminalAppearance
TerminalViewRegistry::terminalAppearance(const std::optional<ExecutionID> &execution,
                                         const TerminalTheme &theme) const {
    TerminalAppearance appearance{theme.background, theme.foreground, monospaceFont(fontSize_)};
    if (execution) {
        // A live view's palette wins over the theme passed in, whose colours serve when there is
        // no execution or no view for it.
        if (CorvaneTerminalView *view = existingView(*execution)) {
            appearance.background = view->terminalPalette().background;
            appearance.foreground = view->terminalPalette().foreground;
        }
    }
    return appearance;
}

namespace {

// Passes the shells' calls on to the registry without owning it. The adapter may outlive the
// registry: views then come back null, discard and apply do nothing, and the default theme is the
// built-in dark one.
class RegistryShellTerminals : public ShellTerminals {
public:
    explicit RegistryShellTerminals(TerminalViewRegistry *registry) : registry_(registry) {}
    QObject *view(const ExecutionID &shell, std::shared_ptr<core::ExecutionIO> io,
                  const TerminalTheme &theme) override {
        // The last argument marks the view as a shell's, which turns encodesModifiedReturn off.
        return registry_ ? registry_->view(shell, std::move(io), theme, true) : nullptr;
    }
    QObject *existingView(const ExecutionID &shell) const override {
        return registry_ ? registry_->existingView(shell) : nullptr;
    }
    void discard(const ExecutionID &shell) override {
        if (registry_)
            registry_->discard(shell);
    }
    void apply(const TerminalTheme &theme, const ExecutionID &shell) override {
        if (registry_)
            registry_->apply(theme, shell);
    }
    TerminalTheme defaultTheme() const override {
        return registry_ ? registry_->defaultTheme() : TerminalTheme::corvaneDark();
    }

private:
    QPointer<TerminalViewRegistry> registry_;
};

} // namespace

// Each call makes a new adapter, but they hold no state of their own and all act on this registry.
std::shared_ptr<ShellTerminals> TerminalViewRegistry::shellTerminals() {
    return std::make_shared<RegistryShellTerminals>(this);
}

} // namespace corvane::ui
