/*
 * Adapts the application's TerminalViewRegistry to the RunnerTerminals interface, so that the
 * runner can work with terminals without naming the registry. Calls go straight through to the
 * registry, and the adapter holds nothing but a reference to it. Its class is private to this
 * file; callers get it from registryTerminals as a shared pointer to the interface.
 */
#include "CorvaneUI/Views/Window/RegistryTerminals.h"

#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"
#include "CorvaneUI/Views/Terminal/TerminalViewRegistry.h"

namespace corvane::ui {

namespace {

class RegistryTerminals final : public RunnerTerminals {
public:
    explicit RegistryTerminals(TerminalViewRegistry &registry) : registry_(registry) {}

    // Hands its share of the io on by moving it, so the adapter keeps no terminal connection alive
    // by itself.
    QObject *view(const ExecutionID &execution, std::shared_ptr<core::ExecutionIO> io,
                  const std::optional<TerminalTheme> &theme, bool shell) override {
        return registry_.view(execution, std::move(io), theme, shell);
    }
    QObject *existingView(const ExecutionID &execution) const override {
        return registry_.existingView(execution);
    }
    void discard(const ExecutionID &execution) override { registry_.discard(execution); }
    void apply(const TerminalTheme &theme, const ExecutionID &execution) override {
        registry_.apply(theme, execution);
    }
    TerminalTheme defaultTheme() const override { return registry_.defaultTheme(); }
    void setDefaultTheme(const TerminalTheme &theme) override { registry_.setDefaultTheme(theme); }
    TerminalAppearance terminalAppearance(const std::optional<ExecutionID> &execution,
                                          const TerminalTheme &theme) const override {
        return registry_.terminalAppearance(execution, theme);
    }
    void clearScrollback(const ExecutionID &execution) override {
        registry_.clearScrollback(execution);
    }
    double fontSize() const override { return registry_.fontSize(); }
    void setFontSize(double size) override { registry_.setFontSize(size); }
    // Asked of the registry's class and not of the object held, so it is the same for every
    // adapter, whatever size has been set.
    double defaultFontSize() const override { return TerminalViewRegistry::defaultFontSize(); }
    bool paste(const std::string &text, const ExecutionID &execution) override {
        return registry_.paste(text, execution);
    }

private:
    // Borrowed, not owned: the registry must outlive every shared pointer to this adapter.
    TerminalViewRegistry &registry_;
};

} // namespace

// Each call makes a new adapter. Two of them over one registry still agree, because a font size or
// theme set through one is stored in the registry and not here.
std::shared_ptr<RunnerTerminals> registryTerminals(TerminalViewRegistry &registry) {
    return std::make_shared<RegistryTerminals>(registry);
}

} // namespace corvane::ui
