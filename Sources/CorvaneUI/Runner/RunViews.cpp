/*
 * Joins the run table to the terminal port: a session key is looked up in the table on each call,
 * and the execution id found there selects the view to open, paint, paste into or describe.
 * Streams and remote attach commands are kept in two maps by execution id; the coroutines read
 * them off the main thread and file them back here, and readers that go through `track` follow the
 * signals those edits raise. A stream has to be kept before a view can be opened over it.
 */
#include "CorvaneUI/Runner/RunViews.h"

#include "CorvaneUI/Runner/RunTable.h"
#include "CorvaneUI/Runner/RunnerPorts.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/Terminal/ThemeModel.h"

namespace corvane::ui {

RunViews::RunViews(const RunTable &table, std::shared_ptr<RunnerProcesses> processes,
                   RunnerTerminals &terminals, SessionShells &shells, Background &background,
                   QObject *parent)
    : ObservableObject(parent), table_(table), processes_(std::move(processes)),
      terminals_(terminals), shells_(shells), background_(background) {}

ThemeModel *RunViews::themes() const {
    return track(themes_, &RunViews::themesChanged);
}

void RunViews::setThemes(ThemeModel *themes) {
    assign(themes_, QPointer<ThemeModel>(themes), &RunViews::themesChanged);
}

double RunViews::terminalFontSize() const {
    // The terminals hold the size itself, so reading this counter is what ties the caller to
    // `terminalFontSizeChanged`.
    track(fontSizeChanges_, &RunViews::terminalFontSizeChanged);
    return terminals_.fontSize();
}

void RunViews::setTerminalFontSize(double size) {
    const double before = terminals_.fontSize();
    terminals_.setFontSize(size);
    // Setting rounds and clamps, so the sizes in force before and after are compared: a request
    // that lands on the current size leaves the counter alone and tells nobody.
    if (terminals_.fontSize() != before)
        assign(fontSizeChanges_, fontSizeChanges_ + 1, &RunViews::terminalFontSizeChanged);
}

TerminalTheme RunViews::theme(const SessionKey &key) const {
    ThemeModel *model = themes();
    if (!model)
        return terminals_.defaultTheme();
    const auto *run = table_.find(key);
    // A session without a recorded run still gets a theme, chosen from its key with no projects.
    if (!run)
        return model->themeFor(key, {}, std::nullopt, std::nullopt);
    return model->themeFor(key, run->userProjects, run->project, run->parentProject);
}

TerminalTheme RunViews::theme(const SessionSummary &summary) const {
    // The live run may stand under another key than the listed one, for instance when it writes a
    // segment of the same conversation; that run's key then decides the theme.
    if (auto key = table_.runningKey(summary))
        return theme(*key);
    if (const ThemeModel *model = themes())
        return model->theme(summary);
    return TerminalTheme::corvaneLight();
}

void RunViews::applyTheme(const SessionKey &key) {
    if (const auto *run = table_.find(key))
        terminals_.apply(theme(key), run->id());
}

void RunViews::applyThemes() {
    if (ThemeModel *model = themes())
        terminals_.setDefaultTheme(model->appTheme());
    // The keys are copied out first, so the loop that repaints holds no reference into the table's
    // runs.
    std::vector<SessionKey> keys;
    for (const auto &run : table_.runs())
        keys.push_back(run.session);
    for (const auto &key : keys)
        applyTheme(key);
    shells_.applyThemes();
}

QObject *RunViews::terminalView(const SessionKey &key) {
    const auto *run = table_.find(key);
    if (!run)
        return nullptr;
    // Tracked before the lookup, so a caller that gets null because no stream is kept yet is told
    // when one arrives.
    const auto &ios = track(io_, &RunViews::ioChanged);
    auto found = ios.find(run->id());
    if (found == ios.end() || !found->second)
        return nullptr;
    return terminals_.view(run->id(), found->second, std::nullopt, false);
}

bool RunViews::hasTerminal(const SessionKey &key) const {
    const auto *run = table_.find(key);
    // An ended run counts too, for as long as its view exists.
    return run && terminals_.existingView(run->id()) != nullptr;
}

TerminalAppearance RunViews::terminalAppearance(const SessionKey &key) const {
    const auto *run = table_.find(key);
    return terminals_.terminalAppearance(run ? std::optional(run->id()) : std::nullopt, theme(key));
}

TerminalAppearance RunViews::terminalAppearance(const SessionSummary &summary) const {
    // Looks under the summary's own key only, while `theme(summary)` also follows a live run
    // recorded under another key.
    const auto *run = table_.find(summary.key());
    ThemeModel *model = themes();
    TerminalTheme chosen = model ? model->theme(summary) : terminals_.defaultTheme();
    return terminals_.terminalAppearance(run ? std::optional(run->id()) : std::nullopt, chosen);
}

void RunViews::clearScrollback(const SessionKey &key) {
    if (const auto *run = table_.find(key))
        terminals_.clearScrollback(run->id());
}

bool RunViews::type(const std::string &text, const SessionKey &key) {
    const auto *run = table_.find(key);
    // An ended run can stay in the table, so finding one is not enough to paste into it.
    if (!run || !run->isLive())
        return false;
    return terminals_.paste(text, run->id());
}

std::optional<std::string> RunViews::attachCommand(const SessionKey &key) const {
    const auto *run = table_.find(key);
    if (!run || !run->isLive())
        return std::nullopt;
    // A remote run's command comes from the map that `noteAttachCommand` fills, so the answer is
    // empty until that read is done; a local run's host gives it directly.
    if (run->execution.host().machine().has_value()) {
        const auto &commands = track(remoteAttachCommands_, &RunViews::remoteAttachCommandsChanged);
        auto found = commands.find(run->id());
        if (found == commands.end())
            return std::nullopt;
        return found->second;
    }
    return run->execution.host().attachCommand();
}

// --- Filing ---

std::shared_ptr<core::ExecutionIO> RunViews::io(const ExecutionID &execution) const {
    auto found = io_.find(execution);
    return found == io_.end() ? nullptr : found->second;
}

void RunViews::keepIO(const ExecutionID &execution, std::shared_ptr<core::ExecutionIO> io) {
    mutate(
        io_,
        [&](auto &map) {
            if (io)
                map.insert_or_assign(execution, std::move(io));
            else
                map.erase(execution);
        },
        &RunViews::ioChanged);
}

QCoro::Task<> RunViews::storeIO(ExecutionID id, Token token) {
    auto processes = processes_;
    // The job blocks and runs off the main thread, so it captures its own share of the processes
    // and the id, not this object.
    auto job = [processes, id] { return processes->io(id); };
    auto io = co_await offMain(background_, job);
    if (!token.alive() || !life_.alive())
        co_return;
    // A null answer erases any stream kept earlier for the execution.
    keepIO(id, io);
}

void RunViews::dropIO(const ExecutionID &execution) {
    mutate(
        io_, [&](auto &map) { map.erase(execution); }, &RunViews::ioChanged);
}

void RunViews::makeView(const SessionKey &key, const ExecutionID &execution) {
    // Without a kept stream nothing is opened. The run need not be recorded yet, as `theme` then
    // falls back to the key alone.
    if (auto stream = io(execution))
        terminals_.view(execution, stream, theme(key), false);
}

std::optional<std::string> RunViews::remoteAttachCommand(const ExecutionID &execution) const {
    auto found = remoteAttachCommands_.find(execution);
    if (found == remoteAttachCommands_.end())
        return std::nullopt;
    return found->second;
}

void RunViews::keepRemoteAttachCommand(const ExecutionID &execution,
                                       std::optional<std::string> command) {
    // Filing the same command again, or none where none is kept, ends here without a signal.
    if (remoteAttachCommand(execution) == command)
        return;
    mutate(
        remoteAttachCommands_,
        [&](auto &map) {
            if (command)
                map.insert_or_assign(execution, *command);
            else
                map.erase(execution);
        },
        &RunViews::remoteAttachCommandsChanged);
}

QCoro::Task<> RunViews::noteAttachCommand(ExecutionID id) {
    // Copied into the coroutine before the await, so the check afterwards reads the copy and not a
    // member of an object that may be gone.
    auto token = life_;
    auto processes = processes_;
    auto job = [processes, id] { return processes->attachCommand(id); };
    auto command = co_await offMain(background_, job);
    if (!token.alive())
        co_return;
    keepRemoteAttachCommand(id, std::move(command));
}

} // namespace corvane::ui
