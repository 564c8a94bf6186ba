/*
 * Builds the lines of a theme menu for one scope and stores the line that is picked. The lines are
 * first worked out as plain values from a library and a scope, with no widget involved. A second
 * overload takes the library, the dark setting and the project names from the window's services,
 * and fill() turns the result into actions. A picked theme goes through set(), which writes to the
 * theme model at the scope's level.
 */
#include "CorvaneUI/Views/Common/ThemeMenu.h"

#include "CorvaneUI/Browser/UserProjects.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Terminal/ThemeModel.h"

#include <QActionGroup>
#include <QMenu>
#include <QPointer>

namespace corvane::ui::ThemeMenu {

namespace {

// Joins several lambdas into one callable, from which std::visit picks by the scope's type. A type
// added to the variant without a lambda for it fails to compile.
template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

std::string sessionInheritedTitle(const SessionSummary &session, const ThemeLibrary &library,
                                  bool systemIsDark, const ProjectName &projectName) {
    // A user project's theme is named first, as in "Use Site's Theme (Dusk)". Without such a
    // theme, or without a name for its project, the line tells the folder's theme instead.
    if (const auto chosen = library.userProjectTheme(session.userProjects()))
        if (const auto name = projectName ? projectName(chosen->project) : std::nullopt)
            return "Use " + *name + "'s Theme (" + chosen->theme.name + ")";
    std::optional<ProjectKey> folder, parent;
    if (const auto &project = session.project()) {
        folder = project->key();
        parent = project->worktreeParentKey();
    }
    // A session without a project passes neither folder nor parent; resolve() still returns a
    // theme, so the title has a name to show.
    const TerminalTheme inherited = library.resolve(std::nullopt, {}, folder, parent, systemIsDark);
    return "Use the Folder's Theme (" + inherited.name + ")";
}

} // namespace

std::optional<ThemeID> explicitTheme(const Scope &scope, const ThemeLibrary &library) {
    return std::visit(
        Overloaded{[&](const SessionScope &s) { return library.explicitTheme(s.session.key()); },
                   [&](const ProjectScope &s) { return library.explicitTheme(s.folder); },
                   [&](const UserProjectScope &s) -> std::optional<ThemeID> {
                       const auto found = library.userProjects.find(s.project);
                       if (found == library.userProjects.end())
                           return std::nullopt;
                       return found->second;
                   }},
        scope);
}

std::string inheritedTitle(const Scope &scope, const ThemeLibrary &library, bool systemIsDark,
                           const ProjectName &projectName) {
    // Only a session's line looks at user projects and folders; the other two scopes name the
    // theme resolved from the app's choice.
    if (const auto *session = std::get_if<SessionScope>(&scope))
        return sessionInheritedTitle(session->session, library, systemIsDark, projectName);
    return "Use the Default Theme (" + library.resolve(library.appChoice, systemIsDark).name + ")";
}

std::vector<Entry> entries(const Scope &scope, const ThemeLibrary &library, bool systemIsDark,
                           const ProjectName &projectName, bool canEditThemes) {
    const std::optional<ThemeID> chosen = explicitTheme(scope, library);
    std::vector<Entry> lines;
    // Ticked exactly when nothing is chosen at this level. A stored id that the library does not
    // list leaves every line without a tick, since neither this test nor the one in the loop
    // holds.
    lines.push_back({Entry::Kind::theme, inheritedTitle(scope, library, systemIsDark, projectName),
                     std::nullopt, !chosen});
    lines.push_back({Entry::Kind::divider});
    for (const TerminalTheme &theme : library.all())
        lines.push_back({Entry::Kind::theme, theme.name, theme.id, chosen == theme.id});
    lines.push_back({Entry::Kind::divider});
    lines.push_back({Entry::Kind::editThemes, "Edit Themes…", std::nullopt, false, canEditThemes});
    return lines;
}

ThemeModel *themes(const Services &services) {
    return services.views ? services.views->themes() : nullptr;
}

void set(const Services &services, const Scope &scope, const std::optional<ThemeID> &theme) {
    ThemeModel *model = themes(services);
    if (!model)
        return;
    std::visit(Overloaded{[&](const SessionScope &s) {
                              model->setTheme(theme, s.session.key());
                              const RunLookup *lookup = services.lookup;
                              const auto running =
                                  lookup ? lookup->runningKey(s.session) : std::nullopt;
                              // A session with key A that runs under key B gets the theme under
                              // both; an absent theme clears both the same way. The comparison
                              // avoids writing twice to one key.
                              if (running && *running != s.session.key())
                                  model->setTheme(theme, *running);
                          },
                          [&](const ProjectScope &s) { model->setTheme(theme, s.folder); },
                          [&](const UserProjectScope &s) { model->setTheme(theme, s.project); }},
               scope);
}

std::vector<Entry> entries(const Services &services, const Scope &scope) {
    const ThemeModel *model = themes(services);
    if (!model)
        return {};
    const UserProjects *projects = services.projects;
    // Without projects every name is absent, and a session's line then takes the folder's wording.
    ProjectName projectName = [projects](const UserProjectID &id) -> std::optional<std::string> {
        if (!projects)
            return std::nullopt;
        const auto project = projects->project(id);
        return project ? std::optional(project->name) : std::nullopt;
    };
    return entries(scope, model->library(), model->systemIsDark(), projectName,
                   static_cast<bool>(services.showSettings));
}

void add(QMenu &menu, const Services &services, const Scope &scope) {
    if (!themes(services))
        return;
    fill(*menu.addMenu(QStringLiteral("Theme")), services, scope);
}

void fill(QMenu &menu, const Services &services, const Scope &scope) {
    // Lines are appended to what the menu already holds, and without a theme model nothing is
    // added.
    const std::vector<Entry> lines = entries(services, scope);
    QMenu *submenu = &menu;
    auto *group = new QActionGroup(submenu);
    group->setExclusive(true);
    // The slots below copy the services with their raw pointers, so they test this guard before
    // using any of them.
    QPointer<const RunViews> views(services.views);
    for (const Entry &line : lines) {
        if (line.kind == Entry::Kind::divider) {
            submenu->addSeparator();
            continue;
        }
        QAction *action = submenu->addAction(toQString(line.title));
        action->setEnabled(line.isEnabled);
        if (line.kind == Entry::Kind::editThemes) {
            QObject::connect(action, &QAction::triggered, submenu,
                             [views, show = services.showSettings] {
                                 if (views && show)
                                     show("themes");
                             });
            continue;
        }
        action->setCheckable(true);
        action->setChecked(line.isChecked);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, submenu,
                         [views, services, scope, value = line.value] {
                             if (views)
                                 set(services, scope, value);
                         });
    }
}

} // namespace corvane::ui::ThemeMenu
