#pragma once

class QScrollArea;

namespace corvane::ui::ScrollFollowing {

// Keeps a scroll area at its end while what it shows grows or lays itself out (turns arriving,
// word wrap settling after the first layout), until the person scrolls it; `follow` starts
// that again, at the end. The last lines are then never left half out of view.
void attach(QScrollArea &area);
void follow(QScrollArea &area);

} // namespace corvane::ui::ScrollFollowing
