/*
 * Forwards the session runner's terminal calls to the view registry for as long as that exists.
 * Each call tests a guarded pointer first, so a runner that outlives the registry gets a null
 * view, false or default values, and its commands do nothing.
 */
#include "CorvaneUI/Views/Terminal/RegistryRunnerTerminals.h"

#include "CorvaneUI/Views/Terminal/TerminalViewRegistry.h"

#include <QPointer>

namespace corvane::ui {

namespace {

// Answers as an empty registry once the registry is gone (the application is ending).
class RegistryRunnerTerminals final : public RunnerTerminals {
public:
    explicit RegistryRunnerTerminals(TerminalViewRegistry *registry) : registry_(registry) {}

    QObject *view(const ExecutionID &execution, std::shared_ptr<core::ExecutionIO> io,
                  const std::optional<TerminalTheme> &theme, bool shell) override {
        // A null view is therefore a possible answer, which callers have to expect.
        return registry_ ? registry_->view(execution, std::move(io), theme, shell) : nullptr;
    }
    QObject *existingView(const ExecutionID &execution) const override {
        return registry_ ? registry_->existingView(execution) : nullptr;
    }
    void discard(const ExecutionID &execution) override {
        if (registry_)
            registry_->discard(execution);
    }
    void apply(const TerminalTheme &theme, const ExecutionID &execution) override {
        if (registry_)
            registry_->apply(theme, execution);
    }
    TerminalTheme defaultTheme() const override {
        return registry_ ? registry_->defaultTheme() : TerminalTheme::corvaneDark();
    }
    void setDefaultTheme(const TerminalTheme &theme) override {
        if (registry_)
            registry_->setDefaultTheme(theme);
    }
    TerminalAppearance terminalAppearance(const std::optional<ExecutionID> &execution,
                                          const TerminalTheme &theme) const override {
        if (registry_)
            return registry_->terminalAppearance(execution, theme);
        // Keeps the colours of the theme passed in; only the font falls back to the default size,
        // as the registry's own size can no longer be asked.
        return {theme.background, theme.foreground,
                TerminalViewRegistry::monospaceFont(TerminalViewRegistry::defaultFontSize())};
    }
    void clearScrollback(const ExecutionID &execution) override {
        if (registry_)
            registry_->clearScrollback(execution);
    }
    double fontSize() const override {
        return registry_ ? registry_->fontSize() : TerminalViewRegistry::defaultFontSize();
    }
    void setFontSize(double size) override {
        if (registry_)
            registry_->setFontSize(size);
    }
    // Static in the registry, so it needs no living one.
    double defaultFontSize() const override { return TerminalViewRegistry::defaultFontSize(); }
    bool paste(const std::string &text, const ExecutionID &execution) override {
        // False once the registry is gone, so the caller learns that nothing was pasted.
        return registry_ && registry_->paste(text, execution);
    }

private:
    // Does not own the registry. QPointer turns null when the QObject is destroyed, where a raw
    // pointer would dangle as shared owners keep this adapter alive.
    QPointer<TerminalViewRegistry> registry_;
};

} // namespace

std::shared_ptr<RunnerTerminals> runnerTerminals(TerminalViewRegistry &registry) {
    // Each call makes a new adapter; they hold no state beyond the pointer, so several can serve
    // one registry.
    return std::make_shared<RegistryRunnerTerminals>(&registry);
}

} // namespace corvane::ui
