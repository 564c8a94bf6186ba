#pragma once

#include "CorvaneUI/Terminal/HostedHistory.h"
#include "CorvaneUI/Terminal/KeyEncoder.h"
#include "CorvaneUI/Terminal/ProgramCopies.h"
#include "CorvaneUI/Terminal/ShellPorts.h"
#include "CorvaneUI/Terminal/TerminalAppearance.h"
#include "CorvaneUI/Terminal/TerminalConnection.h"
#include "CorvaneUI/Terminal/TerminalExecution.h"
#include "CorvaneUI/Terminal/TerminalTimers.h"
#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"
#include "model/ExecutionID.h"
#include "model/TerminalTheme.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

namespace corvane::core {
class ExecutionIO;
}

namespace corvane::ui {

// The terminal side of one execution as the registry wires it.
struct TerminalEndpoints {
    std::shared_ptr<TerminalExecution> execution;
    // Only for an execution whose history a tmux holds.
    std::shared_ptr<HostedHistory> history;
    // Starts carrying the execution's output into the view; the view guards the delivery.
    std::function<void(CorvaneTerminalView &view)> startOutput;
    // The size the program was last given, columns first; absent when unknown.
    std::function<std::optional<std::pair<int, int>>()> programSize;
    // Kept alive as long as the view (the bridge behind the ports above).
    std::shared_ptr<void> keepAlive;

    // The endpoints of a core execution, through an ExecutionIOBridge.
    static TerminalEndpoints of(std::shared_ptr<core::ExecutionIO> io, const ExecutionID &id);
};

// One terminal view per execution, made on first use and kept until discarded, with the
// settings that apply to all of them. Main thread.
class TerminalViewRegistry : public QObject {
    Q_OBJECT

public:
    static constexpr double minimumFontSize = 8;
    static constexpr double maximumFontSize = 32;
    static double defaultFontSize();

    TerminalViewRegistry(std::shared_ptr<TerminalTimers> timers,
                         std::function<void(const std::string &)> writeClipboard,
                         QObject *parent = nullptr);
    ~TerminalViewRegistry() override;

    CorvaneTerminalView *view(const ExecutionID &execution, TerminalEndpoints endpoints,
                              std::optional<TerminalTheme> theme, bool shell);
    CorvaneTerminalView *view(const ExecutionID &execution, std::shared_ptr<core::ExecutionIO> io,
                              std::optional<TerminalTheme> theme, bool shell);
    CorvaneTerminalView *existingView(const ExecutionID &execution) const;
    void discard(const ExecutionID &execution);

    bool paste(const std::string &text, const ExecutionID &execution);
    void clearScrollback(const ExecutionID &execution);

    double fontSize() const { return fontSize_; }
    void setFontSize(double size);
    OptionAsMeta optionAsMeta() const { return optionAsMeta_; }
    void setOptionAsMeta(OptionAsMeta value);
    bool programsMayCopy() const { return programsMayCopy_; }
    void setProgramsMayCopy(bool value) { programsMayCopy_ = value; }
    const TerminalTheme &defaultTheme() const { return defaultTheme_; }
    void setDefaultTheme(TerminalTheme theme) { defaultTheme_ = std::move(theme); }
    ProgramCopies &programCopies() { return *programCopies_; }

    std::optional<TerminalTheme> theme(const std::optional<ExecutionID> &execution) const;
    void apply(const TerminalTheme &theme, const ExecutionID &execution);
    static void install(const TerminalTheme &theme, TerminalWidget &view);
    TerminalAppearance terminalAppearance(const std::optional<ExecutionID> &execution,
                                          const TerminalTheme &theme) const;
    std::size_t liveViewCount() const { return views_.size(); }

    // The default opening of links nobody else handled: web addresses only.
    std::function<void(const std::string &)> openLinkByDefault;

    static QFont monospaceFont(double size);

    // The registry as the session shells see it.
    std::shared_ptr<ShellTerminals> shellTerminals();

private:
    struct Entry {
        QPointer<CorvaneTerminalView> view;
        std::shared_ptr<TerminalConnection> connection;
        std::shared_ptr<void> keepAlive;
    };

    std::shared_ptr<TerminalTimers> timers_;
    std::function<void(const std::string &)> writeClipboard_;
    double fontSize_;
    OptionAsMeta optionAsMeta_ = OptionAsMeta::left;
    bool programsMayCopy_ = true;
    std::unique_ptr<ProgramCopies> programCopies_;
    TerminalTheme defaultTheme_ = TerminalTheme::corvaneDark();
    std::unordered_map<ExecutionID, Entry> views_;
    std::unordered_map<ExecutionID, TerminalTheme> themes_;
};

} // namespace corvane::ui
