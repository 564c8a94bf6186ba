#pragma once

// The application's parts that a window facet's `Services` and constructor take, declared once
// for every facet: a facet holds them by pointer or reference, so its header needs no more of
// them. The facets they take of each other, each header declares itself.

namespace corvane {
class WallClock;
} // namespace corvane

namespace corvane::core {
class SessionStore;
} // namespace corvane::core

namespace corvane::ui {

class Background;
class MachinesModel;
class OpenSessions;
class SessionBrowserModel;
class SessionRunner;
class Sleeper;
class UserProjects;
struct ProjectGroup;
struct WindowID;

} // namespace corvane::ui
