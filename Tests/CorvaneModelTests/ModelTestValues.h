#pragma once

#include "model/Date.h"
#include "model/ExecutionID.h"
#include "model/MachineID.h"
#include "model/Uuid.h"

// Values several model tests share.
namespace corvane::modeltest {

inline const Date noon = date::fromSecondsSince1970(1'700'000'000);
inline const Date now = date::fromSecondsSinceReferenceDate(800'000'000);
inline const MachineID box = *MachineID::fromRawValue("ba7816bf8f01");
inline const MachineID remote = *MachineID::fromRawValue("0123456789ab");
inline const ExecutionID execution(*Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e"));

} // namespace corvane::modeltest
