#pragma once

#include "model/Date.h"
#include "model/ExecutionID.h"
#include "model/MachineID.h"
#include "model/ReportedActivity.h"
#include "model/Uuid.h"

#include <optional>

// Values several model tests share.
namespace corvane::modeltest {

inline const Date noon = date::fromSecondsSince1970(1'700'000'000);
inline const Date now = date::fromSecondsSinceReferenceDate(800'000'000);
inline const MachineID box = *MachineID::fromRawValue("ba7816bf8f01");
inline const MachineID remote = *MachineID::fromRawValue("0123456789ab");
inline const ExecutionID execution(*Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e"));

// A machine identity from its raw value, which the test knows to be valid.
inline MachineID machineID(const char *text) {
    return *MachineID::fromRawValue(text);
}

// What a session reports: its state and, when it asks for the person, why.
inline ReportedActivity activity(SessionState state,
                                 std::optional<AttentionReason> attention = std::nullopt) {
    return ReportedActivity(state, attention);
}

} // namespace corvane::modeltest
