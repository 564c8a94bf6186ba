// The terminal views, themes and attach commands of runs.
#include "CorvaneUI/Runner/SessionRunner.h"

namespace corvane::ui {

// The theme comes from the best information at hand. Without a theme model it is the terminals'
// default, without a run the model gets only the key, and with a run it also gets the run's
// projects, which can change the answer.
TerminalTheme SessionRunner::theme(const SessionKey &key) const {
    ThemeModel *model = themes();
    if (!model)
        return services_.terminals->defaultTheme();
    const auto *run = entry(key);
    if (!run)
        return model->themeFor(key, {}, std::nullopt, std::nullopt);
    return model->themeFor(key, run->userProjects, run->project, run->parentProject);
}

// Does nothing for a session that has no run, so callers may pass a key whose run has gone.
void SessionRunner::applyTheme(const SessionKey &key) {
    if (const auto *run = entry(key))
        services_.terminals->apply(theme(key), run->id());
}

void SessionRunner::applyThemes() {
    if (ThemeModel *model = themes())
        services_.terminals->setDefaultTheme(model->appTheme());
    // The keys are copied out first, so the loop below does not depend on running_ staying
    // unchanged while themes are applied. applyTheme looks each key up again and skips one that no
    // longer has an entry.
    std::vector<SessionKey> keys;
    for (const auto &run : running_)
        keys.push_back(run.session);
    for (const auto &key : keys)
        applyTheme(key);
    // Reached with or without a theme model, as is the loop above; only the default theme needs
    // the model.
    shells_->applyThemes();
}

QObject *SessionRunner::terminalView(const SessionKey &key) {
    const auto *run = entry(key);
    if (!run)
        return nullptr;
    // Read through track with ioChanged, the signal paired with io_. A key without a run returns
    // before this read.
    const auto &ios = track(io_, &SessionRunner::ioChanged);
    auto found = ios.find(run->id());
    // An entry may be present and still hold a null pointer, so both cases count as having no
    // view.
    if (found == ios.end() || !found->second)
        return nullptr;
    return services_.terminals->view(run->id(), found->second, std::nullopt, false);
}

bool SessionRunner::hasTerminal(const SessionKey &key) const {
    const auto *run = entry(key);
    // Asks for existingView, where terminalView asks for view, and does not look at io_.
    return run && services_.terminals->existingView(run->id()) != nullptr;
}

TerminalAppearance SessionRunner::terminalAppearance(const SessionKey &key) const {
    const auto *run = entry(key);
    return services_.terminals->terminalAppearance(run ? std::optional(run->id()) : std::nullopt,
                                                   theme(key));
}

TerminalAppearance SessionRunner::terminalAppearance(const SessionSummary &summary) const {
    const auto *run = entry(summary.key());
    ThemeModel *model = themes();
    // The theme is taken from the summary and not from the run, so a session that is not running
    // still gets its own. The run adds only its id.
    TerminalTheme chosen = model ? model->theme(summary) : services_.terminals->defaultTheme();
    return services_.terminals->terminalAppearance(run ? std::optional(run->id()) : std::nullopt,
                                                   chosen);
}

void SessionRunner::clearScrollback(const SessionKey &key) {
    if (const auto *run = entry(key))
        services_.terminals->clearScrollback(run->id());
}

void SessionRunner::setTerminalFontSize(double size) {
    const double before = services_.terminals->fontSize();
    services_.terminals->setFontSize(size);
    // The size is read back and compared with the earlier one, not with the argument. If it was 13
    // and still reads 13 after a request for another size, the counter stays and nothing is
    // signalled.
    if (services_.terminals->fontSize() != before)
        assign(fontSizeChanges_, fontSizeChanges_ + 1, &SessionRunner::terminalFontSizeChanged);
}

std::optional<std::string> SessionRunner::attachCommand(const SessionKey &key) const {
    const auto *run = entry(key);
    if (!run || !run->isLive())
        return std::nullopt;
    // A run on another machine takes its command from the recorded map, and a local one asks its
    // host directly. With no command recorded for the run's id, the answer is empty, as for a run
    // that is not live.
    if (run->execution.host().machine().has_value()) {
        const auto &commands =
            track(remoteAttachCommands_, &SessionRunner::remoteAttachCommandsChanged);
        auto found = commands.find(run->id());
        if (found == commands.end())
            return std::nullopt;
        return found->second;
    }
    return run->execution.host().attachCommand();
}

} // namespace corvane::ui
