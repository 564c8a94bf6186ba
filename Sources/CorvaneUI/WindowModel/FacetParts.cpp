/*
 * Turns a possibly null runner into plain pointers to its parts. The pointers own nothing, so the
 * result is cheap to copy but keeps no part alive.
 */
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "CorvaneUI/Runner/SessionRunner.h"

namespace corvane::ui {

RunnerParts RunnerParts::of(SessionRunner *runner) {
    // Without a runner each pointer keeps its null default, so a facet must test a part before
    // using it.
    if (!runner)
        return {};
    return RunnerParts{.lookup = &runner->lookup(),
                       .resuming = &runner->resuming(),
                       .views = &runner->views(),
                       .stopping = &runner->stopping(),
                       .shells = &runner->shells(),
                       .elsewhere = &runner->elsewhere(),
                       .installations = &runner->installations(),
                       .hosting = &runner->hosting(),
                       .survey = &runner->survey(),
                       .reports = &runner->reports(),
                       .launching = &runner->launching(),
                       .terminals = &runner->terminals(),
                       .console = &runner->console()};
}

} // namespace corvane::ui
