#pragma once

#include "model/RawValueEnum.h"

namespace corvane {

// How a session was driven; the raw texts are what the session store keeps.
enum class SessionOrigin { interactive, automated, unknown };

// Whether a session can still be opened where it was.
enum class SessionAvailability { ok, transcriptDeleted, folderMissing };

template <> struct RawValues<SessionOrigin> {
    static constexpr std::string_view typeName = "SessionOrigin";
    static constexpr std::array table{
        std::pair{SessionOrigin::interactive, "interactive"},
        std::pair{SessionOrigin::automated, "automated"},
        std::pair{SessionOrigin::unknown, "unknown"},
    };
};

template <> struct RawValues<SessionAvailability> {
    static constexpr std::string_view typeName = "SessionAvailability";
    static constexpr std::array table{
        std::pair{SessionAvailability::ok, "ok"},
        std::pair{SessionAvailability::transcriptDeleted, "transcript_deleted"},
        std::pair{SessionAvailability::folderMissing, "folder_missing"},
    };
};

} // namespace corvane
