/*
 * Builds a sheet's identity from its kind and the keys it holds; names and chosen sessions stay
 * out, so two sheets for a new project share one id.
 */
#include "CorvaneUI/Projects/ProjectSheet.h"

namespace corvane::ui {

std::string ProjectSheet::id() const {
    struct Identity {
        std::string operator()(const New &) const { return "new"; }
        std::string operator()(const Make &make) const {
            return "make:" + make.folder.key.rawValue();
        }
        std::string operator()(const Rename &rename) const {
            return "rename:" + rename.project.rawValue();
        }
        std::string operator()(const Include &include) const {
            return "include:" + include.into.rawValue() + ":" + include.folder.key.rawValue();
        }
    };
    // A kind added to Case does not compile until Identity handles it.
    return std::visit(Identity{}, which);
}

} // namespace corvane::ui
